/*
 * Checks the date, time of day, weekday, tick count and monotonic time that the platform reports,
 * mostly against a clock moved by hand. Advance moves both the wall time and the steady count,
 * while StepWall moves only the wall time, so the tests can tell which readings follow which. The
 * last test switches to the system clock and can check only what holds at any moment.
 */
#include "platform/machine/clock.h"

#include "tests/platform/platform_fixture.h"

namespace {

class ClockTest : public PlatformTest {};

pc::DateTime At(int y, int mo, int d, int h, int mi, double s) {
  pc::DateTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return t;
}

TEST_F(ClockTest, ManualClockCarriesAcrossMidnightIntoTheNextDate) {
  struct Case {
    pc::DateTime start;
    double advance;
    const char* date;
    const char* time;
    // Sunday is 0. Three days and 61 seconds after noon on Thursday, 1 January 2026 is Sunday the
    // 4th at 12:01:01.
    int weekday;
  } cases[] = {
      {At(2026, 12, 22, 23, 59, 30), 45, "12-23-2026", "00:00:15", 3},
      {At(2026, 12, 31, 23, 59, 59), 1, "01-01-2027", "00:00:00", 5},
      {At(2028, 2, 28, 23, 0, 0), 3600, "02-29-2028", "00:00:00", 2},  // leap year
      {At(2027, 2, 28, 23, 0, 0), 3600, "03-01-2027", "00:00:00", 1},
      {At(2026, 1, 1, 12, 0, 0), 3 * 86400 + 61, "01-04-2026", "12:01:01", 0},
  };
  for (const Case& c : cases) {
    pc::ManualClock& clock = pc::UseManualClock();
    clock.Set(c.start);
    clock.Advance(c.advance);
    EXPECT_EQ(pc::ClockDateText(), c.date);
    EXPECT_EQ(pc::ClockTimeText(), c.time) << c.date;
    EXPECT_EQ(pc::ClockWeekday(), c.weekday) << c.date;
  }
}

TEST_F(ClockTest, SecondsSinceMidnightRestartAtZeroButMonotonicTimeDoesNot) {
  clock_->Set(At(2026, 12, 22, 23, 59, 59.5));
  EXPECT_DOUBLE_EQ(pc::ClockSeconds(), 86399.5);
  uint64_t before = clock_->MonotonicMs();
  clock_->Advance(0.75);
  // 86399.5 + 0.75 passes 86400 by 0.25, so the count wraps, while the monotonic time grows by the
  // full 750 ms.
  EXPECT_NEAR(pc::ClockSeconds(), 0.25, 1e-9);
  EXPECT_EQ(clock_->MonotonicMs() - before, 750u);
}

// A step of the wall clock shows in the texts and the date, never in the door's count of time.
TEST_F(ClockTest, AStepOfTheWallClockLeavesTheSteadyCountAlone) {
  clock_->Set(At(2027, 1, 1, 0, 0, 40));
  clock_->StepWall(-3600);
  EXPECT_EQ(pc::ClockDateText(), "12-31-2026");
  EXPECT_EQ(pc::ClockTimeText(), "23:00:40");
  // The text went back an hour over midnight, yet the seconds still count from the 40 that were
  // set.
  EXPECT_DOUBLE_EQ(pc::ClockSeconds(), 40);
  clock_->Advance(30);
  EXPECT_EQ(pc::ClockTimeText(), "23:01:10");
  EXPECT_DOUBLE_EQ(pc::ClockSeconds(), 70);
  clock_->StepWall(7200);
  EXPECT_EQ(pc::ClockDateText(), "01-01-2027");
  EXPECT_EQ(pc::ClockTimeText(), "01:01:10");
  EXPECT_DOUBLE_EQ(pc::ClockSeconds(), 70);
}

TEST_F(ClockTest, TicksComeAtEighteenPointTwoHertz) {
  EXPECT_EQ(pc::TickCount(), 0u);
  // A tick lasts about 54.9 ms; the wait is rounded up so that it does not end just short of the
  // tick.
  EXPECT_EQ(pc::MsUntilNextTick(), 55);
  clock_->AdvanceMs(55);
  EXPECT_EQ(pc::TickCount(), 1u);
  clock_->Advance(10);
  EXPECT_EQ(pc::TickCount(), 183u);  // 10.055 s at 18.2065 Hz
  clock_->Advance(3600 - 10.055);
  EXPECT_EQ(pc::TickCount(), 65543u);  // an hour of ticks, as the BIOS counts them
  int wait = pc::MsUntilNextTick();
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 55);
  // Waiting exactly as long as told must land on the next tick, even from the middle of one.
  clock_->AdvanceMs(uint64_t(wait));
  EXPECT_EQ(pc::TickCount(), 65544u);
}

TEST_F(ClockTest, SystemClockIsLocalTimeAndMonotonic) {
  pc::UseSystemClock();
  pc::DateTime now = pc::CurrentClock().Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_EQ(now.weekday, pc::WeekdayOf(now.year, now.month, now.day));
  uint64_t a = pc::CurrentClock().MonotonicMs();
  // Equality is allowed, as both reads may fall within the same millisecond.
  EXPECT_GE(pc::CurrentClock().MonotonicMs(), a);
  EXPECT_FALSE(pc::CurrentClock().IsManual());
}

}  // namespace
