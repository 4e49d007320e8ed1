#include "door/core/local_screen.h"

#include <array>
#include <cmath>
#include <cstring>

#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/devices/memory.h"
#include "platform/machine/clock.h"
#include "platform/machine/world.h"

namespace {

constexpr int kTitleWidth = 48;

void Say(std::string_view text) {
  LocalWrite(text);
}

// Every print redraws the status rows, and between two prints they seldom change. What they
// were last drawn from and what they then held: when both are still so, the drawing would
// store the same cells again.
constexpr int kStatusFirstRow = 24;
constexpr size_t kStatusBytes = 2 * 80 * 2;
constexpr size_t kStatusTexts = 5;
constexpr size_t kStatusNumbers = 11;

// What the rows are drawn from, each piece in its own field.
struct StatusSource {
  std::array<const std::string*, kStatusTexts> texts{};
  bool textsKept = false;  // every text equals the memo's
  std::string hourMinute;
  std::array<float, kStatusNumbers> numbers{};
};

struct StatusMemo {
  bool valid = false;
  std::array<std::string, kStatusTexts> texts;
  std::string hourMinute;
  std::array<float, kStatusNumbers> numbers{};
  uint16_t segment = 0;
  int16_t row = 0, col = 0;
  std::array<uint8_t, kStatusBytes> cells{};
};
StatusMemo& TheStatusMemo() {
  return pc::The<StatusMemo, pc::ResetOrder::Door>();
}

bool HasControl(const std::string& text) {
  for (char c : text)
    if (uint8_t(c) < 0x20) return true;
  return false;
}

// Everything the rows show and the colour they leave window 2 in. A control character in a
// text would leave the window's interpreter in a state of its own: such rows are always drawn
// (and the clock is not read for the comparison). Texts the memo holds were found plain when
// they were kept, so texts equal to them need no second look.
bool ReadStatusSource(const std::string& speed, StatusSource& from) {
  from.texts = {&speed, &door.userName, &door.doorName, &door.doorVersion, &door.timeOnText};
  const StatusMemo& memo = TheStatusMemo();
  from.textsKept = memo.valid;
  for (size_t i = 0; i < kStatusTexts; ++i) {
    const std::string& text = *from.texts[i];
    if (from.textsKept && text == memo.texts[i]) continue;
    from.textsKept = false;
    if (HasControl(text)) return false;
  }
  from.hourMinute = pc::ClockHourMinute();
  // The numbers by their bits: what is drawn is a function of them.
  from.numbers = {door.nodeNumber,    door.networkMode,    door.printerOn,  door.pageBell,
                  door.callerAlarm,   door.graphicsMode,   door.timeLeft,   door.dosExitFlag,
                  door.sysopNextFlag, door.highlightColor, door.currentBack};
  return true;
}

bool SameSource(const StatusMemo& memo, const StatusSource& from) {
  return from.textsKept && from.hourMinute == memo.hourMinute &&
         std::memcmp(from.numbers.data(), memo.numbers.data(), sizeof memo.numbers) == 0;
}

const uint8_t* StatusCells() {
  return pc::MemoryView(door.videoSegment, uint16_t((kStatusFirstRow - 1) * 80 * 2), kStatusBytes);
}

bool StatusUnchanged(const StatusSource& from) {
  const StatusMemo& statusMemo = TheStatusMemo();
  if (!statusMemo.valid || door.videoSegment == 0 || statusMemo.segment != door.videoSegment ||
      !SameSource(statusMemo, from))
    return false;
  int16_t row = 0, col = 0, err = 0;
  WinGetCursor(2, row, col, err);
  return err == 0 && row == statusMemo.row && col == statusMemo.col &&
         std::memcmp(StatusCells(), statusMemo.cells.data(), kStatusBytes) == 0;
}

void RememberStatus(bool plain, const StatusSource& from) {
  StatusMemo& statusMemo = TheStatusMemo();
  statusMemo.valid = plain && door.videoSegment != 0;
  if (!statusMemo.valid) return;
  int16_t err = 0;
  WinGetCursor(2, statusMemo.row, statusMemo.col, err);
  statusMemo.valid = err == 0;
  for (size_t i = 0; i < kStatusTexts; ++i) statusMemo.texts[i] = *from.texts[i];
  statusMemo.hourMinute = from.hourMinute;
  statusMemo.numbers = from.numbers;
  statusMemo.segment = door.videoSegment;
  std::memcpy(statusMemo.cells.data(), StatusCells(), kStatusBytes);
}

}  // namespace

int16_t LocalCursorColumn() {
  int16_t row = 0, col = 0, err = 0;
  WinGetCursor(door.currentWindow, row, col, err);
  return col;
}

void LocalPrint(std::string& text, float newline) {
  if (newline == 1) text += "\r\n";
  LocalWrite(text);
}

void LocalWrite(std::string_view text) {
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
  std::string speed = !CallerIsRemote() ? "Local" : std::to_string(door.baudRate);
  StatusSource from;
  bool plain = ReadStatusSource(speed, from);
  if (plain && door.currentWindow == 1 && StatusUnchanged(from)) return;
  door.currentWindow = 2;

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
  RememberStatus(plain, from);
  door.currentWindow = 1;
  LocalLocate(savedRow, savedCol);
}
