#include "platform/machine/time_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/machine/world.h"

namespace pc {
namespace {

// PIT input 1,193,182 Hz divided by 65,536: one tick every 54.925 ms.
constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kTickDivisor = 65536;
// With descriptors to watch the process still looks once a second, so a wait that does not
// register its time costs a second at worst, never a hang.
constexpr int kLongestSleepMs = 1000;
// A test's far side (a terminal, a socket) runs in real time: a long step of the manual clock
// first gives it a moment.
constexpr uint64_t kManualGraceAfterMs = 1000;
constexpr int kManualGraceMs = 5;

class SystemClock : public Clock {
 public:
  DateTime Now() override {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The door reads the time of day several times a pass of its loops; the calendar only
    // changes with the second.
    if (t != second_) {
      localtime_r(&t, &tm_);
      second_ = t;
    }
    const std::tm& tm = tm_;
    auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
    DateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec + std::chrono::duration<double>(sinceSecond).count();
    if (d.second >= 60) d.second = 59.999;  // leap second or rounding: stay in the minute
    d.weekday = tm.tm_wday;
    return d;
  }
  uint64_t MonotonicMs() override { return MsAt(std::chrono::steady_clock::now()); }
  double SteadySecondsOfDay() override { return SecondsOfDayAt(std::chrono::steady_clock::now()); }
  ClockReading Read() override {
    auto now = std::chrono::steady_clock::now();
    return {MsAt(now), SecondsOfDayAt(now)};
  }
  // Without a descriptor that can bring news only time changes anything: a tick away, even
  // before a later deadline, since a pump without descriptors may be waiting on the clock.
  void IdleStep(IdleWaiter& waiter, int64_t timeoutMs, bool descriptors) override {
    int longest = descriptors ? kLongestSleepMs : MsUntilNextTick();
    int ms = timeoutMs < 0 ? longest : int(std::min<int64_t>(timeoutMs, INT32_MAX));
    if (!descriptors) ms = std::min(ms, longest);
    waiter.Wait(ms);
  }

 private:
  static constexpr double kSecondsPerDay = 86400;
  uint64_t MsAt(std::chrono::steady_clock::time_point now) const {
    auto since = now - start_;
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  double SecondsOfDayAt(std::chrono::steady_clock::time_point now) {
    if (!anchored_) {
      DateTime d = Now();
      anchorSeconds_ = d.hour * 3600.0 + d.minute * 60.0 + d.second;
      anchorAt_ = now;
      anchored_ = true;
    }
    double seconds = anchorSeconds_ + std::chrono::duration<double>(now - anchorAt_).count();
    // fmod would give the same below a day, which is nearly every reading.
    return seconds < kSecondsPerDay ? seconds : std::fmod(seconds, kSecondsPerDay);
  }
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool anchored_ = false;
  double anchorSeconds_ = 0;
  std::chrono::steady_clock::time_point anchorAt_{};
  std::time_t second_ = -1;
  std::tm tm_{};
};

// The system clock, the manual one a test installed, and which of them the door reads.
struct ClockState {
  SystemClock system;
  std::unique_ptr<ManualClock> manual;
  Clock* current = &system;
};

ClockState& TheClocks() {
  return The<ClockState, ResetOrder::Kept>();
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 30;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

int WeekdayOf(int year, int month, int day) {
  // Sakamoto's method.
  static constexpr int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffset[(month + 11) % 12] + day) % 7;
}

namespace {

// Moves a date and time of day by seconds, forwards or back, across midnights.
void Step(DateTime& t, double seconds) {
  double total = t.hour * 3600.0 + t.minute * 60.0 + t.second + seconds;
  double days = std::floor(total / 86400.0);
  total -= days * 86400.0;
  for (int64_t i = 0; i < int64_t(days); ++i) {
    if (++t.day > DaysInMonth(t.year, t.month)) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  }
  for (int64_t i = 0; i > int64_t(days); --i) {
    if (--t.day < 1) {
      if (--t.month < 1) {
        t.month = 12;
        --t.year;
      }
      t.day = DaysInMonth(t.year, t.month);
    }
  }
  t.hour = int(total / 3600);
  total -= t.hour * 3600.0;
  t.minute = int(total / 60);
  t.second = total - t.minute * 60.0;
  t.weekday = WeekdayOf(t.year, t.month, t.day);
}

}  // namespace

DateTime ManualClock::Now() {
  return now_;
}

double ManualClock::SteadySecondsOfDay() {
  return steady_.hour * 3600.0 + steady_.minute * 60.0 + steady_.second;
}

void ManualClock::Set(const DateTime& when) {
  now_ = when;
  now_.weekday = WeekdayOf(now_.year, now_.month, now_.day);
  steady_ = now_;
}

void ManualClock::Advance(double seconds) {
  if (seconds <= 0) return;
  monoMs_ += uint64_t(std::llround(seconds * 1000));
  Step(now_, seconds);
  Step(steady_, seconds);
}

void ManualClock::StepWall(double seconds) {
  Step(now_, seconds);
}

void ManualClock::IdleStep(IdleWaiter& waiter, int64_t timeoutMs, bool descriptors) {
  uint64_t step = uint64_t(timeoutMs > 0 ? timeoutMs : MsUntilNextTick());
  int grace = descriptors && step >= kManualGraceAfterMs ? kManualGraceMs : 0;
  if (!waiter.Wait(grace)) AdvanceMs(step);
}

void ManualClock::AdvanceMs(uint64_t ms) {
  Advance(double(ms) / 1000.0);
}

void UseSystemClock() {
  ClockState& c = TheClocks();
  c.current = &c.system;
  c.manual.reset();
}

ManualClock& UseManualClock() {
  ClockState& c = TheClocks();
  auto fresh = std::make_unique<ManualClock>();
  c.current = fresh.get();
  c.manual = std::move(fresh);
  return *c.manual;
}

Clock& CurrentClock() {
  return *TheClocks().current;
}

uint64_t SteadyMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t TickCount() {
  return TickCountAt(CurrentClock().MonotonicMs());
}

uint64_t TickCountAt(uint64_t monotonicMs) {
  return monotonicMs * kPitHz / (kTickDivisor * 1000);
}

int MsUntilNextTick() {
  uint64_t now = CurrentClock().MonotonicMs();
  uint64_t next = TickCount() + 1;
  // First millisecond at which the tick count reaches `next`.
  uint64_t at = (next * kTickDivisor * 1000 + kPitHz - 1) / kPitHz;
  return int(at > now ? at - now : 1);
}

}  // namespace pc
