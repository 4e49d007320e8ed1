#include "door/core/time_keeping.h"

#include "door/core/door_state.h"
#include "platform/machine/clock.h"
#include "tests/support/door/door_fixture.h"

namespace {

using TimeKeepingTest = DoorFixture;

TEST_F(TimeKeepingTest, TimeLeftAcrossMidnight) {
  door.endMinute = 20;  // entered at 23:50 with 30 minutes
  struct {
    int hour, minute;
    float left;
  } cases[] = {{23, 50, 30}, {23, 55, 25}, {0, 0, 20}, {0, 5, 15}, {0, 20, 0}};
  for (const auto& c : cases) {
    SetTime(c.hour, c.minute, 59.9);
    float minutes = -1;
    GetTimeLeft(minutes);
    EXPECT_EQ(minutes, c.left) << c.hour << ":" << c.minute;
  }
  door.endMinute = 600;
  SetTime(9, 30);
  float minutes = 0;
  GetTimeLeft(minutes);
  EXPECT_EQ(minutes, 30);
}

TEST_F(TimeKeepingTest, CreditCountsWholeMinutesAcrossMidnight) {
  struct {
    float start;
    int hour, minute, second;
    float endBefore, endAfter, credited;
  } cases[] = {
      {43200, 12, 4, 59, 800, 804, 4},  // 4 min 59 s: whole minutes only
      {86310, 0, 3, 40, 1438, 3, 5},    // 23:58:30 to 00:03:40, end wraps past 1440
      {86000, 23, 59, 20, 1434, 0, 6},  // reaching exactly 1440 wraps to 0
      {3600, 1, 0, 30, 100, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    door.endMinute = c.endBefore;
    door.creditedMinutes = 2;
    SetTime(c.hour, c.minute, c.second);
    CreditElapsedTime(c.start);
    EXPECT_EQ(door.endMinute, c.endAfter);
    EXPECT_EQ(door.creditedMinutes, 2 + c.credited);
  }
}

// The time left and the chat's credit count the time that passed, whatever the wall clock was
// stepped by meanwhile; the time of day shown is the wall clock's.
TEST_F(TimeKeepingTest, AStepOfTheWallClockGivesNoTimeAndTakesNone) {
  struct {
    int hour, minute;
    double step;
    const char* shown;
  } cases[] = {
      {12, 0, -3600, "11:10"},         // back an hour at noon
      {12, 0, 3600, "13:10"},          // forward an hour
      {0, 0, -3600, "23:10"},          // back across midnight
      {23, 30, 3600, "00:40"},         // forward across midnight
      {12, 0, -12 * 3600.0, "00:10"},  // back half a day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    SetTime(c.hour, c.minute, 0);
    door.endMinute = float((c.hour * 60 + c.minute + 60) % 1440);  // an hour left
    float chatStart = float(pc::ClockWholeSeconds());
    door.creditedMinutes = 0;
    Clock().StepWall(c.step);
    Clock().Advance(600);
    float minutes = -1;
    GetTimeLeft(minutes);
    EXPECT_EQ(minutes, 50);
    EXPECT_EQ(pc::ClockHourMinute(), c.shown);
    float end = door.endMinute;
    CreditElapsedTime(chatStart);
    EXPECT_EQ(door.creditedMinutes, 10);
    EXPECT_EQ(door.endMinute, float(int(end + 10) % 1440));
  }
}

}  // namespace
