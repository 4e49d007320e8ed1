#include "door/io/time_limits.h"

#include <gtest/gtest.h>

#include "door/core/door_state.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "tests/door/input_fixture.h"

namespace {

class TimeLimitsTest : public InputFixture {};

const char* const kFive = "You have 5 minutes remaining.";
const char* const kThree = "You have 3 minutes remaining.";
const char* const kOne = "You have 1 minute remaining.";
const char* const kTimeUp = "Sorry, but your time is up!";

TEST_F(TimeLimitsTest, WarningsFireOnExactMinutesOnly) {
  struct Case {
    float minutes;
    const char* warning;  // nullptr: nothing
  };
  const Case cases[] = {{7, nullptr}, {6, nullptr}, {5, kFive}, {4, nullptr},
                        {3, kThree},  {2, nullptr}, {1, kOne}};
  for (const Case& c : cases) {
    ClearScreenForTest();
    door.lastTimeWarning = 0;
    CheckTimeLimit(c.minutes);
    EXPECT_EQ(Screen(), c.warning ? std::string("\n") + c.warning : "") << c.minutes;
    EXPECT_EQ(door.lastTimeWarning, c.warning ? c.minutes : 0) << c.minutes;
    if (c.warning) {
      EXPECT_EQ(AttrAt(2, 1), 12);
    }
  }
}

TEST_F(TimeLimitsTest, AWarningIsRepeatedOnlyAfterAnotherCameBetween) {
  CheckTimeLimit(5);
  CheckTimeLimit(5);
  EXPECT_EQ(Count(Screen(), kFive), 1);
  CheckTimeLimit(3);
  CheckTimeLimit(5);  // chat time handed back lifted the time above 5 again
  EXPECT_EQ(Count(Screen(), kFive), 2);
}

TEST_F(TimeLimitsTest, PagePauseBeforeAWarningDoesNotRepeatIt) {
  // The line end in front of the warning runs the More prompt, whose input loop checks the
  // time again while the warning is still to be printed.
  SetTimeLeft(5);
  door.pauseMode = 1;
  door.lineCount = 30;
  Type("y");
  CheckTimeLimit(5);
  EXPECT_EQ(Count(Screen(), kFive), 1);
  EXPECT_EQ(door.lastTimeWarning, 5);
}

TEST_F(TimeLimitsTest, TimeUpEndsTheDoorWithoutEarlierWarnings) {
  for (float minutes : {0.0f, -3.0f}) {
    ClearScreenForTest();
    door.lastTimeWarning = 0;
    EXPECT_EQ(ExitCodeOf([&] { CheckTimeLimit(minutes); }), 0);
    EXPECT_EQ(door.lastTimeWarning, 99);
    EXPECT_EQ(Count(Screen(), kTimeUp), 1) << minutes;
  }
}

TEST_F(TimeLimitsTest, FirstPrintWarnsACallerEnteringWithFiveMinutes) {
  SetTimeLeft(5);
  DoorPrint(std::string("Welcome"), 0, 1, 7);
  EXPECT_EQ(Screen(), std::string("\n") + kFive + "\nWelcome");
  // The warning's own print did not run a second check.
  EXPECT_EQ(Count(Screen(), kFive), 1);
  EXPECT_EQ(door.timeCheckFlag, "Y");
}

TEST_F(TimeLimitsTest, FourMinutesGiveNothingUntilThree) {
  SetTimeLeft(4);
  DoorPrint(std::string("Welcome"), 0, 1, 7);
  EXPECT_EQ(Screen(), "Welcome");
  Clock().Advance(61);
  DoorPrint(std::string("Again"), 0, 1, 7);
  EXPECT_EQ(Count(Screen(), kThree), 1);
}

TEST_F(TimeLimitsTest, IdleAtAPromptGetsEachWarningOnceThenTimeUp) {
  door.inputTimeoutSeconds = 3600;
  SetTimeLeft(6);
  double start = Now(), timeUp = 0;
  NoteWhenShown(kTimeUp, timeUp);
  EXPECT_EQ(ExitCodeOf([] { DoorInput("Choice: ", 0, 0, 14); }), 0);
  std::string screen = Screen();
  EXPECT_EQ(Count(screen, kFive), 1);
  EXPECT_EQ(Count(screen, kThree), 1);
  EXPECT_EQ(Count(screen, kOne), 1);
  EXPECT_EQ(Count(screen, kTimeUp), 1);
  EXPECT_LT(screen.find(kFive), screen.find(kThree));
  EXPECT_LT(screen.find(kThree), screen.find(kOne));
  EXPECT_LT(screen.find(kOne), screen.find(kTimeUp));
  EXPECT_EQ(screen.find("keyboard time"), std::string::npos);
  // Six minutes counted from the start of the minute the prompt appeared in.
  ExpectWithinSecond(timeUp - start, 360);
}

TEST_F(TimeLimitsTest, AnswerTypedAfterAWarningIsInLightRed) {
  door.inputTimeoutSeconds = 3600;
  SetTimeLeft(6);
  Type("ab");
  OnScreen(kFive, [] { Type("c\r"); });
  EXPECT_EQ(ExitCodeOf([] { DoorInput("Name: ", 0, 0, 14); }), -1);
  EXPECT_EQ(door.lastInput, "abc");
  int row = 0, col = 0;
  Find("ab", row, col);
  EXPECT_EQ(AttrAt(row, col), 11);
  Find(kFive, row, col);
  ASSERT_GT(row, 0);
  EXPECT_EQ(CharAt(row + 1, 1), 'c');
  EXPECT_EQ(AttrAt(row + 1, 1), 12);
}

}  // namespace
