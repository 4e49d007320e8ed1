#include "door/io/input.h"

#include <cmath>
#include <cstdint>

#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/core/time_keeping.h"
#include "door/io/carrier.h"
#include "door/io/chat.h"
#include "door/io/door_exit.h"
#include "door/io/output.h"
#include "door/io/time_limits.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "drivers/util/util.h"
#include "platform/console/console_keys.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kEsc = 27;
constexpr float kSingleKey = -1;
constexpr float kChatAtOnce = 5;
constexpr int kChatWrapColumn = 79;

void AnswerColour(float fore) {
  std::string seq;
  ColorSequence(seq, fore, door.currentBack);
  SendToCaller(seq);
}

void ShowPrompt(const std::string& prompt, float newLines, float color) {
  door.lineCount = 0;
  std::string text = prompt;
  DoorPrint(text, 0, 0, color);
  if (newLines > 0) DoorNewLines(newLines);
  std::string typed = door.lastInput;
  DoorPrint(typed, 0, 0, door.highlightColor);
  std::string seq;
  ColorSequence(seq, door.highlightColor, door.currentBack);
  LocalColor(door.highlightColor, door.currentBack);
  SendToCaller(seq);
}

}  // namespace

std::string LocalKey() {
  if (!pc::BiosKeyAvailable()) return {};
  uint16_t code = pc::BiosReadKey();
  char ch = char(code & 0xFF);
  if (ch == 0) return std::string(1, '\0') + char(code >> 8);
  return std::string(1, ch);
}

KeyWait::KeyWait() : last_(pc::ClockWholeSeconds()) {
  deadline_ = Now() + door.inputTimeoutSeconds;
}

// The steady count of seconds since midnight wraps to 0 at midnight: a reading that drops by
// more than half a day is that wrap.
double KeyWait::Now() {
  double now = pc::ClockWholeSeconds();
  if (now < last_ - pc::kSecondsPerDay / 2) days_ += 1;
  last_ = now;
  return now + days_ * pc::kSecondsPerDay;
}

void KeyWait::Check() {
  GetTimeLeft(door.timeLeft);
  if (door.timeLeft < 7) CheckTimeLimit(door.timeLeft);
  if (Now() >= deadline_) {
    DoorPrint(std::string("Sorry, but your keyboard time has expired!"), 1, 1, 12);
    LogEnd("keyboard time-out");
    DoorExit();
  }
  // The platform sleeps until the next of: the time-out, the next minute (the minutes left,
  // and the status line's clock at a prompt).
  pc::WakeAtSecond(LocalDeadline());
  pc::WakeAtSecond((std::floor(last_ / 60) + 1) * 60);
}

void KeyWait::KeyAccepted() {
  deadline_ = Now() + door.inputTimeoutSeconds;
}

double KeyWait::LocalDeadline() const {
  return deadline_ - days_ * pc::kSecondsPerDay;
}

// A deadline set as seconds since midnight (plus a time-out) lies within half a day of now.
void KeyWait::MoveDeadline(double localDeadline) {
  double now = Now();
  double ahead = std::fmod(localDeadline - last_, pc::kSecondsPerDay);
  if (ahead > pc::kSecondsPerDay / 2) ahead -= pc::kSecondsPerDay;
  if (ahead <= -pc::kSecondsPerDay / 2) ahead += pc::kSecondsPerDay;
  deadline_ = now + ahead;
}

void DoorInput(const std::string& prompt, float newLines, float& maxLength, float color) {
  KeyWait wait;
  std::string lastRefreshTime;
  float lastMinutes = 0;
  ChatSession chat;

  if (newLines == kChatAtOnce) {
    chat.startedByCall = true;
    ChatStart(chat, maxLength);
  } else {
    door.lastInput.clear();
    ShowPrompt(prompt, newLines, color);
  }
  bool wrappedAtEdge = false;
  pc::PollingRounds rounds;

  for (;;) {
    rounds.Next();
    wait.Check();

    // A chat line without a blank cannot be wrapped: the cursor stays in column 79 after the
    // wrap, so it runs once there and typing goes on past the edge.
    if (chat.running) {
      bool atEdge = LocalCursorColumn() == kChatWrapColumn;
      if (atEdge && !wrappedAtEdge) {
        ChatWordWrap();
        wrappedAtEdge = LocalCursorColumn() == kChatWrapColumn;
        continue;
      }
      if (!atEdge) wrappedAtEdge = false;
    }

    std::string now = pc::ClockHourMinute();
    if (now != lastRefreshTime || door.timeLeft != lastMinutes) {
      lastRefreshTime = now;
      lastMinutes = door.timeLeft;
      DrawStatusLine();
    }

    std::string key = LocalKey();
    if (key.size() == 2 && key[0] == '\0' && uint8_t(key[1]) == pc::kScanF10 && !chat.running) {
      ChatStart(chat, maxLength);
      continue;
    }
    if (!key.empty() && key[0] == '\0') {
      float local = float(wait.LocalDeadline());
      const float before = local;
      SysopKey(key, local);
      if (local != before) wait.MoveDeadline(local);
      continue;
    }
    if (key.size() == 1 && key[0] == kEsc && chat.running) {
      ChatEnd(chat, maxLength);
      if (chat.startedByCall) return;
      ShowPrompt(prompt, newLines, color);
      continue;
    }
    bool fromCaller = false;
    if (key.empty()) {
      key = RemoteKey();
      fromCaller = true;
    }
    if (key.empty()) continue;

    unsigned char code = static_cast<unsigned char>(key[0]);
    if (door.plainKeysOnly == 1 && (code < 32 || code > 127) && code != kEnter &&
        code != kBackspace)
      continue;

    if (code == kEnter) {
      if (chat.running) {
        door.lastInput.clear();
        door.lineCount -= 1;
        DoorNewLines(1);
        continue;
      }
      break;
    }
    if (code == kBackspace) {
      RubOutLastChar(door.lastInput);
      continue;
    }
    if (door.inputCharSet.find(key[0]) == std::string::npos) continue;
    if (maxLength == kSingleKey) {
      door.lastInput = key;
      EchoTyped(key);
      break;
    }
    if (maxLength > 0 && door.lastInput.size() >= size_t(maxLength)) continue;

    door.lastInput += key;
    if (chat.running) AnswerColour(fromCaller ? door.highlightColor : 10);
    wait.KeyAccepted();
    EchoTyped(key);
  }

  if (door.upperCaseInput == 1 && !door.lastInput.empty())
    door.lastInput = UpperCase(door.lastInput);
  if (door.skipInputLineEnd == 0)
    DoorNewLines(1);
  else
    door.skipInputLineEnd = 0;
}

std::string RemoteKey() {
  float waiting = 0;
  PortCharsWaiting(waiting);
  if (waiting <= 0) return {};
  std::string text;
  ReadPortChar(text);
  return text;
}

void PortCharsWaiting(float& count) {
  count = 0;
  // Locally this only notices a hung-up terminal; no port is looked at.
  ExitIfCarrierLost();
  if (!CallerIsRemote()) return;
  int16_t waiting = 0, err = 0;
  ComInputCount(DoorInt(door.comPort), waiting, err);
  door.carrierLost = err;
  count = waiting;
}

void ReadPortChar(std::string& text) {
  if (!CallerIsRemote()) return;
  ExitIfCarrierLost();
  int16_t waiting = 0, err = 0;
  ComInputCount(DoorInt(door.comPort), waiting, err);
  door.carrierLost = err;
  if (waiting > 0) text = ComRead(DoorInt(door.comPort), 1, err);
}

void EchoTyped(const std::string& text) {
  if (door.echoOff != 0) return;
  std::string shown = door.echoMask.empty() ? text : door.echoMask;
  LocalPrint(shown, 0);
  SendToCaller(shown);
}

void RubOutLastChar(std::string& text) {
  if (text.empty()) return;
  text.pop_back();
  std::string rubOut = "\b \b";
  LocalPrint(rubOut, 0);
  SendToCaller(rubOut);
}
