// Time of day and date for the door, from the system clock or a manual clock in tests.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

struct DateTime {
  int year = 2000, month = 1, day = 1;  // month 1-12
  int hour = 0, minute = 0;
  double second = 0;                    // with fraction
  int weekday = 6;                      // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // Monotonic milliseconds for ticks and idle timing; never jumps at midnight.
  virtual uint64_t MonotonicMs() = 0;
  virtual bool IsManual() const { return false; }
};

class ManualClock : public Clock {
 public:
  DateTime Now() override;
  uint64_t MonotonicMs() override { return monoMs_; }
  bool IsManual() const override { return true; }
  void Set(const DateTime& when);
  void Advance(double seconds);  // carries across midnight into the next day
 private:
  DateTime now_;
  uint64_t monoMs_ = 0;
};

void UseSystemClock();
ManualClock& UseManualClock();  // installs (and returns) a fresh manual clock
Clock& CurrentClock();

// The door's readings. Each is a safe point.
double ClockSeconds();          // seconds since midnight with fraction (BASIC's TIMER)
std::string ClockTimeText();    // "HH:MM:SS"
std::string ClockDateText();    // "MM-DD-YYYY"
int ClockWeekday();             // 0 = Sunday .. 6 = Saturday
uint64_t TickCount();           // 18.2 Hz ticks since the platform started

}  // namespace pc
