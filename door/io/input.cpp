#include "door/io/input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/core/time_keeping.h"
#include "door/io/carrier.h"
#include "door/io/chat.h"
#include "door/io/door_exit.h"
#include "door/io/key_sequence.h"
#include "door/io/output.h"
#include "door/io/time_limits.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "drivers/util/util.h"
#include "platform/console/console_keys.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/time_source.h"
#include "platform/machine/world.h"

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
// What xterm, PuTTY and most telnet and web terminals send for Backspace.
constexpr char kDelete = 127;
constexpr float kSingleKey = -1;
constexpr float kChatAtOnce = 5;
constexpr int kChatWrapColumn = 79;

// The caller's keys between the line and the door: the sequence being read and the keys it
// gave that were not yet taken (ready from next on). What a key's round reads shares one
// cache line.
struct alignas(64) CallerKeys {
  // The key RemoteKey gave last came with a carrier test and nothing since but its read.
  bool carrierJustSeen = false;
  size_t next = 0;
  std::vector<std::string> ready;
  uint64_t lastByteMs = 0;
  KeySequence sequence;
};

CallerKeys& TheCallerKeys() {
  return pc::The<CallerKeys, pc::ResetOrder::Door>();
}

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
  return Now(pc::ClockWholeSeconds());
}

double KeyWait::Now(double now) {
  if (now < last_ - pc::kSecondsPerDay / 2) days_ += 1;
  last_ = now;
  return now + days_ * pc::kSecondsPerDay;
}

void KeyWait::Check() {
  // The round's last safe point (the look at the caller's line) came just before: one look at
  // the clock as the main line has it serves the time left and the time-out, unless a warning
  // ran in between.
  double seconds = pc::MainLineClock().steadySeconds;
  GetTimeLeftAt(door.timeLeft, seconds);
  bool warned = door.timeLeft < 7;
  if (warned) CheckTimeLimit(door.timeLeft);
  double now = warned ? Now() : Now(std::floor(seconds));
  if (now >= deadline_) {
    DoorPrint(std::string("Sorry, but your keyboard time has expired!"), 1, 1, 12);
    LogEnd("keyboard time-out");
    DoorExit();
  }
  // The platform sleeps until the next of: the time-out, the next minute (the minutes left,
  // and the status line's clock at a prompt). Both lie ahead on the same day's count, and the
  // round the earlier one brings registers the later.
  double nextMinute = (std::floor(last_ / 60) + 1) * 60;
  pc::WakeAtSecond(std::min(LocalDeadline(), nextMinute));
}

// The key was just read: the main line's look at the clock for it is now, without another
// safe point between the key and its echo.
void KeyWait::KeyAccepted() {
  deadline_ = Now(std::floor(pc::MainLineClock().steadySeconds)) + door.inputTimeoutSeconds;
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

namespace {

// One DoorInput call: its arguments, its wait and the chat it may host.
struct InputCall {
  const std::string& prompt;
  float newLines;
  float& maxLength;
  float color;
  KeyWait wait;
  ChatSession chat;
  int lastRefreshTime = -1;  // none: the first round draws
  float lastMinutes = 0;
  bool wrappedAtEdge = false;
};

enum class Pass {
  kNoKey,     // nothing for the answer this pass
  kKey,       // a key for the answer
  kCallOver,  // a chat the call started has ended: DoorInput returns at once
};

// One pass of the wait before a key reaches the answer: the caller's time and the keyboard
// time-out, the chat's word wrap, the status line, then the local keyboard (the sysop's keys
// are handled here) and, when it has nothing, the caller's line.
//
// The loop's rounds are counted from the look at the keys: a quiet loop then waits just before
// it, and the key that wakes it is taken and echoed at once. The checks before it need no second
// run after the wait, as everything they look for (the time-out, the next minute) is a
// deadline the wait ends at.
Pass NextKey(InputCall& call, pc::PollingRounds& rounds, std::string& key, bool& fromCaller) {
  TheCallerKeys().carrierJustSeen = false;  // a key of an earlier pass that was not echoed
  call.wait.Check();

  // A chat line without a blank cannot be wrapped: the cursor stays in column 79 after the
  // wrap, so it runs once there and typing goes on past the edge.
  if (call.chat.running) {
    bool atEdge = LocalCursorColumn() == kChatWrapColumn;
    if (atEdge && !call.wrappedAtEdge) {
      ChatWordWrap();
      call.wrappedAtEdge = LocalCursorColumn() == kChatWrapColumn;
      return Pass::kNoKey;
    }
    if (!atEdge) call.wrappedAtEdge = false;
  }

  int now = pc::ClockHourMinuteStamp();
  if (now != call.lastRefreshTime || door.timeLeft != call.lastMinutes) {
    call.lastRefreshTime = now;
    call.lastMinutes = door.timeLeft;
    DrawStatusLine();
  }

  rounds.Next();
  key = LocalKey();
  if (!key.empty()) {
    float deadline = float(call.wait.LocalDeadline());
    const float before = deadline;
    switch (SysopKey(key, deadline, call.chat, call.maxLength)) {
      case SysopKeyEffect::kNotSysopKey:
        fromCaller = false;
        return Pass::kKey;
      case SysopKeyEffect::kHandled:
        if (deadline != before) call.wait.MoveDeadline(deadline);
        return Pass::kNoKey;
      case SysopKeyEffect::kChatEnded:
        if (call.chat.startedByCall) return Pass::kCallOver;
        ShowPrompt(call.prompt, call.newLines, call.color);
        return Pass::kNoKey;
    }
  }
  key = RemoteKey();
  fromCaller = true;
  return key.empty() ? Pass::kNoKey : Pass::kKey;
}

// Takes one key into lastInput; true when it ends the answer (Enter, or the single key).
bool TakeKey(InputCall& call, const std::string& key, bool fromCaller) {
  unsigned char code = static_cast<unsigned char>(key[0]);
  if (door.plainKeysOnly == 1 && (code < 32 || code > 127) && code != kEnter && code != kBackspace)
    return false;

  if (code == kEnter) {
    if (!call.chat.running) return true;
    door.lastInput.clear();
    door.lineCount -= 1;
    DoorNewLines(1);
    return false;
  }
  if (code == kBackspace || code == kDelete) {
    RubOutLastChar(door.lastInput);
    return false;
  }
  if (door.inputCharSet.find(key[0]) == std::string::npos) return false;
  if (call.maxLength == kSingleKey) {
    door.lastInput = key;
    EchoTyped(key);
    return true;
  }
  if (call.maxLength > 0 && door.lastInput.size() >= size_t(call.maxLength)) return false;

  door.lastInput += key;
  if (call.chat.running) AnswerColour(fromCaller ? door.highlightColor : 10);
  call.wait.KeyAccepted();
  EchoTyped(key);
  return false;
}

}  // namespace

void DoorInput(const std::string& prompt, float newLines, float& maxLength, float color) {
  InputCall call{prompt, newLines, maxLength, color, KeyWait(), ChatSession(), -1, 0, false};

  if (newLines == kChatAtOnce) {
    call.chat.startedByCall = true;
    ChatStart(call.chat, maxLength);
  } else {
    door.lastInput.clear();
    ShowPrompt(prompt, newLines, color);
  }
  pc::PollingRounds rounds;

  for (;;) {
    std::string key;
    bool fromCaller = false;
    Pass pass = NextKey(call, rounds, key, fromCaller);
    if (pass == Pass::kCallOver) return;
    if (pass == Pass::kKey && TakeKey(call, key, fromCaller)) break;
  }

  if (door.upperCaseInput == 1 && !door.lastInput.empty())
    door.lastInput = UpperCase(door.lastInput);
  if (door.skipInputLineEnd == 0)
    DoorNewLines(1);
  else
    door.skipInputLineEnd = 0;
}

std::string RemoteKey() {
  CallerKeys& in = TheCallerKeys();
  in.carrierJustSeen = false;
  for (;;) {
    if (in.next < in.ready.size()) {
      std::string key = std::move(in.ready[in.next++]);
      if (in.next == in.ready.size()) {
        in.ready.clear();
        in.next = 0;
      }
      return key;
    }
    float waiting = 0;
    PortCharsWaiting(waiting);
    if (waiting == 0 && !in.sequence.Pending()) return {};
    // The clock only times a sequence: a byte fed to one, the wait for its next byte.
    std::vector<std::string> keys;
    if (waiting > 0) {
      // The carrier and the count were looked at just now, with nothing run since.
      int16_t err = 0;
      std::string text = ComRead(DoorInt(door.comPort), 1, err);
      if (text.empty()) return {};
      // Most keys are one byte: the key goes to the echo without a stop in the queue.
      if (in.sequence.KeyAlone(text[0])) {
        in.carrierJustSeen = true;
        return text;
      }
      in.lastByteMs = pc::MainLineClock().monotonicMs;
      in.sequence.Feed(text[0], keys);
    } else if (pc::MainLineClock().monotonicMs >= in.lastByteMs + kKeySequenceWaitMs) {
      in.sequence.Flush(keys);
    } else {
      pc::WakeAtMs(in.lastByteMs + kKeySequenceWaitMs);
      return {};
    }
    in.ready.insert(in.ready.end(), keys.begin(), keys.end());
  }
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

namespace {

// The local window, then the caller, as seen from either side; but the caller's share is
// written first when it can go at once, so that the echo leaves before the window's work. A
// carrier found lost still shows the echo locally before "Carrier Dropped...". The echo of a
// key read just after a carrier test takes that test for its own: a carrier lost in between
// is one lost just after the echo, and the next look finds it.
void EchoOnBothSides(std::string text) {
  bool carrierSeen = std::exchange(TheCallerKeys().carrierJustSeen, false);
  CallerSend sent = SendToCallerAtOnce(text, carrierSeen);
  LocalPrint(text, 0);
  if (sent == CallerSend::kCarrierLost) CarrierLostExit();
  if (sent == CallerSend::kNotNow) SendToCaller(text);
}

}  // namespace

void EchoTyped(const std::string& text) {
  if (door.echoOff != 0) return;
  EchoOnBothSides(door.echoMask.empty() ? text : door.echoMask);
}

void RubOutLastChar(std::string& text) {
  if (text.empty()) return;
  text.pop_back();
  EchoOnBothSides("\b \b");
}
