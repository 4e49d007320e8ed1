#include "tests/support/door/door_world.h"

#include <string>

#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "platform/devices/memory.h"
#include "platform/machine/interrupts.h"

pc::ManualClock& UseNoonClock() {
  pc::ManualClock& clock = pc::UseManualClock();
  pc::DateTime noon;
  noon.year = 2026, noon.month = 12, noon.day = 22, noon.weekday = 2;
  noon.hour = 12;
  clock.Set(noon);
  // A deadline left by the test before counts on that test's clock.
  pc::ForgetWakeDeadlines();
  return clock;
}

void DefineDoorWindows() {
  int16_t err = 0;
  WinDefine(1, 0, 1, 1, 23, 80, err);
  WinSetAnsi(1, err);
  WinDefine(2, 0, 24, 1, 25, 80, err);
  WinSetAnsi(2, err);
  door.videoSegment = pc::kVideoSegColour;
  door.currentWindow = 1;
}

void MakeLocalDoorCaller() {
  door.baudRate = 1;
  door.connectBaud = 0;
  door.comPort = 0;
  door.graphicsMode = 1;
  door.userName = "SAM SYSOP";
  door.firstName = "SAM";
  door.lastName = "SYSOP";
  door.nodeNumber = 1;
  door.currentFore = 7;
  door.highlightColor = 11;
  door.timeLeft = 60;
  door.timeOnText = "12:00";
  door.doorName = "VOXA900 ONLINE";
  door.doorVersion = "1.7";
  door.dropFileType = "LOCAL";
  door.inputTimeoutSeconds = 300;
  door.oneValue = 1;
  door.minusOneValue = -1;
  // Every byte but NUL; made once, as the fuzz targets make a caller for every input.
  static const std::string everyByte = [] {
    std::string bytes;
    for (int c = 1; c <= 255; ++c) bytes += char(c);
    return bytes;
  }();
  door.inputCharSet = everyByte;
  door.chatCharSet = everyByte;
}
