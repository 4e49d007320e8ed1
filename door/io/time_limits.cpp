#include "door/io/time_limits.h"

#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/io/door_exit.h"
#include "door/io/output.h"

namespace {

// The warning is recorded, and the print guard set, right before their use: the line end in
// front of the warning may run a page pause, whose prompt and input loop check the time again
// and would otherwise repeat the warning or consume the guard.
void Warn(float minutes, const char* text) {
  door.lastTimeWarning = minutes;
  DoorNewLines(1);
  door.timeCheckFlag = "N";
  DoorPrint(std::string(text), 1, 1, 12);
}

}  // namespace

void CheckTimeLimit(float minutes) {
  if (door.lastTimeWarning != 5 && minutes == 5) Warn(5, "You have 5 minutes remaining.");
  if (door.lastTimeWarning != 3 && minutes == 3) Warn(3, "You have 3 minutes remaining.");
  if (door.lastTimeWarning != 1 && minutes == 1) Warn(1, "You have 1 minute remaining.");
  if (door.lastTimeWarning != 99 && minutes <= 0) {
    DoorNewLines(2);
    door.timeCheckFlag = "N";
    door.lastTimeWarning = 99;
    DoorPrint(std::string("Sorry, but your time is up!"), 1, 1, 12);
    LogEnd("time up");
    DoorExit();
  }
}
