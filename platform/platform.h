// The whole virtual PC at once, for program start and for tests.
#pragma once

namespace pc {

// Power-on state of every piece: memory, ports, vectors and IF, keyboard, DOS state, signals
// noted, console headless. The clock is left as it is (tests pick one with UseManualClock).
void ResetPlatform();

}  // namespace pc
