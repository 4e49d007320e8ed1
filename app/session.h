// What every screen of the ad browser shares: the error trap and its locations, a fresh
// caller screen, the key poll, leaving the door.
#pragma once
#include <exception>
#include <string>

#include "platform/machine/dos.h"

class KeyWait;

// Location reported for failures inside the application's own routines.
constexpr float kAppLocation = 1070;
constexpr int kErrOutOfMemory = 7;
constexpr int kErrOutOfStringSpace = pc::kErrOutOfStringSpace;

// Starts a fresh caller screen.
void NewScreen();
// One key, or "" when none waits; never waits. An empty poll runs one shuffle step.
std::string PollKey();
// The same at a screen that waits for the caller's key: each poll first applies the wait's
// time limit and keyboard time-out, as a typed prompt does.
std::string PollKey(KeyWait& wait);
// Discards every key already waiting.
void FlushKeys();
// pos = 1-based position of key in validKeys (0 when absent); an empty key leaves pos alone.
void ValidKeyPos(const std::string& key, float& pos);
// Leaves the door; does not return.
[[noreturn]] void CloseDoor();
// A failure at location with its classic error number: returns when the step is to be tried
// again; a second failure at the same location ends the door, and detail (what failed, such
// as the file's name) goes to standard error and the log beside the number.
void ErrorTrap(float location, int errorNumber, const std::string& detail = {});
// The classic number of a failure of the run-time itself (memory, string space, ...).
int TrapErrorNumber(const std::exception& failure);

// Runs one step under the error trap: on a run-time failure the step is tried again from its
// beginning, once per location. Leaving the program (pc::ProgramExit) passes through.
template <class Step>
decltype(auto) Trapped(float location, Step&& step) {
  for (;;) {
    try {
      return step();
    } catch (const pc::RuntimeError& e) {
      ErrorTrap(location, e.number(), e.what());
    } catch (const std::exception& e) {
      ErrorTrap(location, TrapErrorNumber(e), e.what());
    }
  }
}
