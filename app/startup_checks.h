// The installation checked before the caller sees anything: the sysop, not a caller, finds out
// about a missing file or an index that no longer fits its ad text.
#pragma once

// Every screen the caller's graphics mode shows, the ad text and the index must open, and the
// index must fit the ad text. A stale index is rebuilt in place (the log says so); one that
// cannot be rebuilt, or a missing file, ends the start with the file named (exit status 1).
void CheckInstallation();
