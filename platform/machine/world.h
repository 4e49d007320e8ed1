// The whole world at power-on, for tests and fuzz targets: the one place where every piece of
// state that lives for the program's run is put back.
#pragma once

namespace pc {

// The layers above the PC, reset in this order (the upper ones still use those below).
enum class ResetLayer { Application, Door, Drivers };

// A unit above the platform registers the reset of its state once, beside that state, from a
// static initialiser: `const bool kReset = pc::RegisterReset(pc::ResetLayer::Door, ResetX);`.
// A program that links the unit resets it; one that does not has no such state.
bool RegisterReset(ResetLayer layer, void (*reset)());

// Every registered reset, the application's first and the drivers' last, then the PC itself:
// the serial hardware taken out (UARTs, interrupt controllers, timer, handed-over lines), the
// console headless and its socket closed, vectors and IF, the port bus, memory, keyboard, DOS
// with its vectors, signals noted. The clock is left as it is (tests choose one).
void ResetWorld();

}  // namespace pc
