#include "door/core/local_screen.h"

#include <cmath>

#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/clock.h"

namespace {

constexpr int kTitleWidth = 48;

void Say(const std::string& text) {
  LocalPrint(std::string(text), 0);
}

}  // namespace

int16_t LocalCursorColumn() {
  int16_t row = 0, col = 0, err = 0;
  WinGetCursor(door.currentWindow, row, col, err);
  return col;
}

void LocalPrint(std::string& text, float newline) {
  if (newline == 1) text += "\r\n";
  int16_t err = 0;
  WinWrite(door.currentWindow, text, err);
}

void LocalLocate(float row, float col) {
  int16_t err = 0;
  WinSetCursor(door.currentWindow, DoorInt(row), DoorInt(col), err);
}

void LocalColor(float fore, float back) {
  int16_t err = 0;
  WinSetColour(door.currentWindow, MakeAttribute(DoorInt(fore), DoorInt(back)), err);
}

void StatusPad(float column) {
  int n = DoorInt(column) - LocalCursorColumn();
  if (n > 0) Say(std::string(size_t(n), ' '));
}

void DrawStatusLine() {
  int16_t savedRow = 0, savedCol = 0, err = 0;
  WinGetCursor(door.currentWindow, savedRow, savedCol, err);
  door.currentWindow = 2;

  std::string speed = !CallerIsRemote() ? "Local" : std::to_string(door.baudRate);
  std::string node = NumberTextTrim(door.nodeNumber);
  if (node.size() == 1) node += ' ';

  LocalLocate(24, 1);
  if (door.networkMode == 1) {
    LocalColor(14, 4);
    Say(node);
  } else {
    LocalColor(0, 7);
    Say("  ");
  }
  LocalLocate(24, 3);
  LocalColor(0, 7);
  Say(" (" + speed + ") " + door.userName);
  StatusPad(40);
  Say(std::string("(") + (door.printerOn == -1 ? "P" : "") + (door.pageBell == -1 ? "B" : "") +
      (door.callerAlarm == -1 ? "A" : "") + ")");
  StatusPad(46);
  const char* mode = door.graphicsMode == 2   ? "AVT"
                     : door.graphicsMode == 1 ? "GR"
                     : door.graphicsMode == 0 ? "NGR"
                                              : "";
  Say(std::string("(") + mode + ")");
  StatusPad(62);
  Say("Timeleft : " + NumberText(door.timeLeft));
  StatusPad(80);

  LocalLocate(25, 1);
  LocalColor(1, 7);
  Say(" Lintelworks 4.0B");
  LocalColor(0, 7);
  std::string title = door.doorName + " " + door.doorVersion;
  // A title wider than the field gets no padding rather than a negative count.
  int pad = (kTitleWidth - int(title.size())) / 2;
  if (pad > 0) Say(std::string(size_t(pad), ' '));
  Say(title);
  StatusPad(68);
  Say(door.timeOnText);
  LocalColor(23, 0);
  bool exitFlag = door.dosExitFlag == -1, nextFlag = door.sysopNextFlag == -1;
  if (exitFlag) Say("X");
  if (nextFlag) Say("N");
  LocalColor(0, 7);
  if (!exitFlag && !nextFlag) Say(" ");
  Say(pc::ClockHourMinute());
  StatusPad(80);

  LocalColor(door.highlightColor, door.currentBack);
  door.currentWindow = 1;
  LocalLocate(savedRow, savedCol);
}
