#include "app/session.h"

#include <cstdio>
#include <stdexcept>

#include "app/app_state.h"
#include "app/match_list.h"
#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/io/door_exit.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "door/io/screen.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"

namespace {

const char kResetAttributes[] = "\x1b[0m\x1b[255D";
constexpr char kDoubleLine = static_cast<char>(205);
constexpr double kFatalWaitSeconds = 10;

// Single keys come from the local keyboard for a local caller, whatever the drop-file type:
// a BBS that writes a local caller into its drop file ("COM0:") has no line to read from.
bool KeysFromLocalKeyboard() {
  return app.localKeys || !CallerIsRemote();
}

std::string ReadOneKey() {
  if (!KeysFromLocalKeyboard()) return RemoteKey();
  // For a local caller GetKey reads only the keyboard. It also leaves the key in lastInput,
  // which the prompts read after their answer, so a poll must not disturb it.
  std::string answer = door.lastInput;
  std::string key = GetKey();
  door.lastInput = answer;
  return key;
}

void PrintFatalMessage(float location, int errorNumber) {
  NewScreen();
  DoorPrint("Internal Error" + NumberText(static_cast<float>(errorNumber)) + " at" +
                NumberText(location) + ",  Closing Door",
            1, 1, 15);
}

void WaitKeyOrTimeout(double seconds) {
  double start = pc::ClockSeconds();
  while (UpperCase(PollKey()).empty() && pc::ClockSecondsSince(start) < seconds) {
    pc::WakeAtSecond(start + seconds);
  }
}

}  // namespace

void NewScreen() {
  if (app.ansiAtStart != 0) {
    ClearScreen();
  } else {
    DoorNewLines(1);
    PrintPlain(std::string(79, kDoubleLine), 1);
    DoorNewLines(1);
  }
  if (door.graphicsMode != 0) PrintPlain(kResetAttributes, 0);
}

// The one place below the menu that reaches back up: every key wait polls here, so the
// background shuffle of the match list advances while the caller reads (match_list includes
// this unit for the error trap, and this unit drives its shuffle).
std::string PollKey() {
  std::string key = ReadOneKey();
  if (key.empty()) ShuffleStep();
  return key;
}

std::string PollKey(KeyWait& wait) {
  wait.Check();
  return PollKey();
}

void FlushKeys() {
  while (!ReadOneKey().empty()) {
  }
}

void ValidKeyPos(const std::string& key, float& pos) {
  if (key.empty()) return;
  size_t at = app.validKeys.find(key);
  pos = at == std::string::npos ? 0 : static_cast<float>(at + 1);
}

void CloseDoor() {
  // Sent to every caller, also without ANSI: it leaves a BBS terminal in a known state.
  PrintPlain(kResetAttributes, 0);
  NewScreen();
  DoorPrint("  ", 0, 0, 7);
  LogEnd("menu");
  DoorExit();
}

void ErrorTrap(float location, int errorNumber, const std::string& detail) {
  if (location != app.lastErrorLocation) {
    app.lastErrorLocation = location;
    return;
  }
  // The caller's text stays as it always was; the sysop is told which file or step failed.
  std::string where = NumberText(static_cast<float>(errorNumber)) + " at" + NumberText(location) +
                      (detail.empty() ? "" : ": " + detail);
  std::fprintf(stderr, "Internal Error%s\n", where.c_str());
  std::fflush(stderr);
  LogInternalError("internal error" + where);
  door.exitCode = kExitInternalError;
  try {
    PrintFatalMessage(location, errorNumber);
    WaitKeyOrTimeout(kFatalWaitSeconds);
  } catch (const pc::RuntimeError&) {
    // The door is closing anyway; a second failure must not keep the caller here.
  }
  // The last step: a failure inside it must not reach a trap further out, which would try its
  // own step again and close again, for ever.
  try {
    CloseDoor();
  } catch (const std::exception& failure) {
    CloseFailed(failure.what());
  }
}

int TrapErrorNumber(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return kErrOutOfMemory;
  if (dynamic_cast<const std::length_error*>(&failure)) return kErrOutOfStringSpace;
  return pc::kErrIllegalFunctionCall;
}
