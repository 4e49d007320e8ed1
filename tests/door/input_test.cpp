#include "door/io/input.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/core/door_state.h"
#include "tests/door/input_fixture.h"
#include "tests/support/platform/wake_log.h"

namespace {

class InputTest : public InputFixture {
 protected:
  // One answer at the prompt; returns the exit code when the door ended inside (-1 if not).
  int Ask(const std::string& prompt, float maxLength, float newLines = 0) {
    return ExitCodeOf([&] { DoorInput(prompt, newLines, maxLength, 14); });
  }
  static constexpr uint8_t kScanF10 = 68;
  static constexpr const char* kExpired = "Sorry, but your keyboard time has expired!";
  static constexpr uint8_t kScanF1 = 59;
};

TEST_F(InputTest, SingleKeyModeTakesTheFirstAcceptedKey) {
  Type("y");
  EXPECT_EQ(Ask("Go on? ", -1), -1);
  EXPECT_EQ(door.lastInput, "y");
  EXPECT_EQ(Screen(), "Go on? y");
  int row = 0, col = 0;
  Cursor(row, col);
  EXPECT_EQ(row, 2);  // one line end follows
  EXPECT_EQ(col, 1);

  ClearScreenForTest();
  Type("\r");
  EXPECT_EQ(Ask("Go on? ", -1), -1);  // Enter first gives an empty answer
  EXPECT_EQ(door.lastInput, "");
}

TEST_F(InputTest, AnswerOptions) {
  struct Case {
    const char* what;
    std::function<void()> option;
    std::string keys;
    float maxLength;
    std::string prompt, answer, screen;
  };
  const Case cases[] = {
      // The fourth character is ignored and Backspace frees a place; Backspace on an empty
      // answer touches neither the answer nor the prompt.
      {"limit 3", [] {}, "\b\babcd\bxe\r", 3, "Code:", "abx", "Code:abx"},
      {"no limit at 0", [] {}, "abcdefghij\r", 0, ">", "abcdefghij", ">abcdefghij"},
      {"no limit below 1", [] {}, "abcdefghij\r", -2, ">", "abcdefghij", ">abcdefghij"},
      {"masked echo", [] { door.echoMask = "*"; }, "pw\bq\r", 0, "Password: ", "pq",
       "Password: **"},
      // Backspace rubs out even what was never echoed: here the end of the prompt.
      {"echo off", [] { door.echoOff = 1; }, "ab\b\r", 0, "Key>", "a", "Key"},
      {"upper case", [] { door.upperCaseInput = 1; }, "abc\r", 0, "Name: ", "ABC", "Name: abc"},
      {"refused keys", [] { door.inputCharSet = "0123456789"; }, "a1b2\r", 0, "Number: ", "12",
       "Number: 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScreenForTest();
    door.echoMask = "";
    door.echoOff = door.upperCaseInput = 0;
    door.inputCharSet = door.chatCharSet;
    c.option();
    Type(c.keys);
    EXPECT_EQ(Ask(c.prompt, c.maxLength), -1);
    EXPECT_EQ(door.lastInput, c.answer);
    EXPECT_EQ(Screen(), c.screen);
  }
}

TEST_F(InputTest, PlainKeysOnlyDropsControlAndHighCharacters) {
  door.plainKeysOnly = 1;
  Type("ab\n\x01\x80\x7f\r");  // DEL erases, as Backspace does
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.lastInput, "a");

  // Without it a line feed after Enter is taken into the next answer.
  door.plainKeysOnly = 0;
  Type("a\r\nb\r");
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.lastInput, "a");
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.lastInput, "\nb");
}

TEST_F(InputTest, LineEndCanBeSkippedOnce) {
  door.skipInputLineEnd = 1;
  Type("a\r");
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.skipInputLineEnd, 0);
  int row = 0, col = 0;
  Cursor(row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 3);
}

TEST_F(InputTest, PromptLineEndsAndColours) {
  Type("ok\r");
  EXPECT_EQ(Ask("Prompt", 0, 2), -1);
  EXPECT_EQ(Screen(), "Prompt\n\nok");
  EXPECT_EQ(AttrAt(1, 1), 14);
  EXPECT_EQ(AttrAt(3, 1), 11);   // the answer in the highlight colour
  EXPECT_EQ(door.lineCount, 3);  // restarted at the prompt, then two and one line ends
}

TEST_F(InputTest, SysopFunctionKeysAreNotPartOfTheAnswer) {
  PressExtended(kScanF1);
  Type("a\r");
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.lastInput, "a");
}

TEST_F(InputTest, KeyboardTimeOutEndsTheDoor) {
  double start = Now(), expired = 0;
  NoteWhenShown(kExpired, expired);
  EXPECT_EQ(Ask("Waiting: ", 0), 0);
  ExpectWithinSecond(expired - start, 300);
  int row = 0, col = 0;
  Find(kExpired, row, col);
  EXPECT_EQ(AttrAt(row, col), 12);
}

TEST_F(InputTest, OnlyAcceptedKeysRestartTheTimeOut) {
  door.inputCharSet = "0123456789";
  double start = Now(), expired = 0;
  // Refused keys, Backspace and sysop keys every minute: the time-out still comes at 300 s.
  for (int i = 0; i < 4; ++i)
    AfterSeconds(60, [] {
      Type("x\b");
      PressExtended(kScanF1);
    });
  NoteWhenShown(kExpired, expired);
  EXPECT_EQ(Ask(">", 0), 0);
  ExpectWithinSecond(expired - start, 300);

  // An accepted key at 200 s moves the end to 500 s.
  ClearScreenForTest();
  SetTime(12, 30, 0);
  start = Now();
  AfterSeconds(200, [] { Type("1"); });
  NoteWhenShown(kExpired, expired);
  EXPECT_EQ(Ask(">", 0), 0);
  ExpectWithinSecond(expired - start, 500);
}

TEST_F(InputTest, DeadlineAcrossMidnight) {
  SetTime(23, 58, 0);
  SetTimeLeft(120);
  double expired = 0;
  // Idle from 23:58:00: the time-out comes at 00:03:00, not never and not at once.
  NoteWhenShown(kExpired, expired);
  EXPECT_EQ(Ask(">", 0), 0);
  ExpectWithinSecond(expired, 180);

  // A key at 23:59:30 restarts it: the end is at 00:04:30.
  ClearScreenForTest();
  SetTime(23, 58, 0);
  SetTimeLeft(120);
  AfterSeconds(90, [] { Type("k"); });
  NoteWhenShown(kExpired, expired);
  EXPECT_EQ(Ask(">", 0), 0);
  ExpectWithinSecond(expired, 270);
}

TEST_F(InputTest, AnswerWithinTheTimeOutAcrossMidnight) {
  SetTime(23, 59, 50);
  SetTimeLeft(120);
  AfterSeconds(30, [] { Type("late\r"); });
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.lastInput, "late");
}

// The wall clock stepped an hour either way (an NTP step, the end of summer time), also back
// across midnight: the time-out still counts the seconds that passed.
TEST_F(InputTest, AStepOfTheWallClockMovesNoTimeOut) {
  for (double step : {-3600.0, 3600.0}) {
    SCOPED_TRACE(step);
    ClearScreenForTest();
    SetTime(0, 0, 30);
    SetTimeLeft(120);
    AfterSeconds(10, [this, step] { Clock().StepWall(step); });
    AfterSeconds(10, [] { Type("k\r"); });
    EXPECT_EQ(Ask(">", 0), -1);
    EXPECT_EQ(door.lastInput, "k");
    double expired = 0;
    NoteWhenShown(kExpired, expired);
    double start = Now();
    AfterSeconds(1, [this, step] { Clock().StepWall(-step); });
    EXPECT_EQ(Ask(">", 0), 0);
    ExpectWithinSecond(expired - start, 300);
  }
}

TEST_F(InputTest, StatusLineFollowsTheMinutesLeft) {
  SetTimeLeft(60);
  AfterSeconds(130, [] { Type("\r"); });
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_NE(RowText(24).find("Timeleft :  58"), std::string::npos) << RowText(24);
}

TEST_F(InputTest, ChatKeepsThePartlyTypedAnswer) {
  float limit = 4;
  Type("ab");
  PressExtended(kScanF10);
  // Chat lines never end the input, nor count for the length limit.
  TypeAhead(
      "hello there\r\x1b"
      "cdef\r");
  EXPECT_EQ(ExitCodeOf([&] { DoorInput("Answer: ", 0, limit, 14); }), -1);
  EXPECT_EQ(door.lastInput, "abcd");
  EXPECT_EQ(limit, 4);
  EXPECT_EQ(door.inputCharSet.size(), 255u);
}

TEST_F(InputTest, ChatColoursTellTheSidesApart) {
  float limit = 0;
  PressExtended(kScanF10);
  Type("#");
  Type("\x1b\r");
  EXPECT_EQ(ExitCodeOf([&] { DoorInput("", 0, limit, 14); }), -1);
  int row = 0, col = 0;
  for (row = 1; row <= 23; ++row) {
    col = int(RowText(row).find('#')) + 1;
    if (col > 0) break;
  }
  ASSERT_LE(row, 23);
  EXPECT_EQ(AttrAt(row, col), 10);  // the sysop's colour
}

TEST_F(InputTest, ChatStartedAtOnceReturnsWhenItEnds) {
  door.lastInput = "before";
  door.inputCharSet = "xyz";
  door.echoMask = "#";
  float limit = -1;
  Type("free text\r\x1b");
  EXPECT_EQ(ExitCodeOf([&] { DoorInput("not shown", 5, limit, 14); }), -1);
  EXPECT_EQ(door.lastInput, "before");
  EXPECT_EQ(limit, -1);
  EXPECT_EQ(door.inputCharSet, "xyz");
  EXPECT_EQ(door.echoMask, "#");
  EXPECT_EQ(Screen().find("not shown"), std::string::npos);
}

TEST_F(InputTest, ChatLineWithoutBlankRunsOnPastColumn79) {
  // The wrap finds no blank and leaves the cursor in column 79; the loop must go on reading
  // keys instead of wrapping again and again.
  float limit = 0;
  PressExtended(kScanF10);
  TypeAhead("\r" + std::string(85, 'w') + "\x1b\r");
  EXPECT_EQ(ExitCodeOf([&] { DoorInput("", 0, limit, 14); }), -1);
  EXPECT_NE(Screen().find(std::string(70, 'w')), std::string::npos);
  EXPECT_EQ(door.lastInput, "");
}

TEST_F(InputTest, AnIdlePromptSleepsUntilEachMinuteAndTheTimeOut) {
  // Nobody types from noon on: the door wakes for the status line's minutes at each minute
  // and for the time-out at 300 s, then for each second of the goodbye; never in between.
  WakeLog log;
  int64_t start = int64_t(MonotonicMs()), minuteShown = 0;
  log.Mark([] { return RowText(24).find("Timeleft :  59") != std::string::npos; }, minuteShown);
  EXPECT_EQ(Ask(">", 0), 0);
  EXPECT_EQ(log.WakesAfter(start),
            (std::vector<int64_t>{60000, 120000, 180000, 240000, 300000, 301000, 302000, 303000}));
  EXPECT_EQ(minuteShown - start, 60000) << "the status line shows the minute gone at once";
}

}  // namespace
