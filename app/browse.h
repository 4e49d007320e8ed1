// The browsing loop over the match list, with marking, review and the end-of-list prompt.
#pragma once
#include <string>

// Where the main cycle goes on when browsing ends.
enum class BrowseOutcome { Menu, Welcome };

BrowseOutcome BrowseLoop();
// Acts on a key returned by ShowAd: moves currentPos, marks and unmarks, shows help and the
// join screen. Enter at the last position becomes "D".
void HandleAdKey(std::string& key);
// The position step (+1 or -1) away from currentPos; with markedOnly the next marked ad,
// wrapping past the end, and 1 when none is found.
float NextPosition(float step, bool markedOnly);
