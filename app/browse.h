// The browsing loop over the match list, with marking, review and the end-of-list prompt.
#pragma once

// Where the main cycle goes on when browsing ends.
enum class BrowseOutcome { Menu, Welcome };

BrowseOutcome BrowseLoop();
