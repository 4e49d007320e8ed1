// The clocks: the system clock or a manual one in tests, the 18.2 Hz tick count derived from
// the current one, real elapsed milliseconds. None of these is a safe point, so the idle rule
// and the timer model may use them from anywhere; the door's readings are in clock.h.
#pragma once
#include <cstdint>

namespace pc {

struct DateTime {
  int year = 2000, month = 1, day = 1;  // month 1-12
  int hour = 0, minute = 0;
  double second = 0;  // with fraction
  int weekday = 6;    // 0 = Sunday
};

// The descriptors the idle rule waits on, as a clock's idle step sees them.
class IdleWaiter {
 public:
  // Waits up to ms milliseconds (0: only a look) for news on them; true when there was some.
  virtual bool Wait(int ms) = 0;

 protected:
  ~IdleWaiter() = default;
};

// What MonotonicMs and SteadySecondsOfDay give at one instant.
struct ClockReading {
  uint64_t monotonicMs = 0;
  double steadySeconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The date and time of day as the wall clock has them; a step of that clock shows here.
  virtual DateTime Now() = 0;
  // Monotonic milliseconds for ticks and idle timing; never jumps at midnight.
  virtual uint64_t MonotonicMs() = 0;
  // Seconds since midnight that only time moves: the time of day at the first reading, then
  // carried on by the monotonic clock, so an NTP step or the end of summer time gives nobody
  // time and takes none. While the wall clock is not stepped it reads what Now() reads.
  virtual double SteadySecondsOfDay() = 0;
  // Both at one instant: one look at the system's clock.
  virtual ClockReading Read() { return {MonotonicMs(), SteadySecondsOfDay()}; }
  virtual bool IsManual() const { return false; }
  // How time passes while the door is idle: the earliest deadline is timeoutMs away (-1 when
  // nobody registered one), and `descriptors` says whether the waiter has more than the
  // signals' descriptor to bring news.
  virtual void IdleStep(IdleWaiter& waiter, int64_t timeoutMs, bool descriptors) = 0;
};

class ManualClock : public Clock {
 public:
  DateTime Now() override;
  uint64_t MonotonicMs() override { return monoMs_; }
  double SteadySecondsOfDay() override;
  bool IsManual() const override { return true; }
  // Time moves only here, straight to the deadline (a tick when there is none), unless a
  // descriptor has news first.
  void IdleStep(IdleWaiter& waiter, int64_t timeoutMs, bool descriptors) override;
  // Sets the time of day and date, as at power-on: the steady reading starts there too. The
  // weekday is derived from the date; the one in `when` is ignored.
  void Set(const DateTime& when);
  void Advance(double seconds);  // carries across midnight into the next day
  void AdvanceMs(uint64_t ms);
  // Steps only the wall clock, forwards or back (an NTP correction): no time passes.
  void StepWall(double seconds);

 private:
  DateTime now_;
  DateTime steady_;  // where the wall clock would be had it never been stepped
  uint64_t monoMs_ = 0;
};

void UseSystemClock();
ManualClock& UseManualClock();  // installs (and returns) a fresh manual clock
Clock& CurrentClock();

// The 18.2 Hz timer tick, derived from the current clock's monotonic milliseconds (a fresh
// manual clock starts at tick 0). A timer device raises one IRQ 0 per tick it has not yet raised.
uint64_t TickCount();                        // 18.2 Hz ticks since the platform started
uint64_t TickCountAt(uint64_t monotonicMs);  // the same at a reading of MonotonicMs
int MsUntilNextTick();                       // 1..55

// Real elapsed milliseconds, whichever clock the door reads: for waits on real descriptors
// (a terminal's escape sequence, a client's hello, a shell's last words).
uint64_t SteadyMs();

// Weekday of a date (0 = Sunday) and the number of days in a month.
int WeekdayOf(int year, int month, int day);
int DaysInMonth(int year, int month);

}  // namespace pc
