/*
 * Turns the main line's two clocks into the door's readings: the steady count serves the
 * elapsed-time functions, the wall clock the texts, the minute stamp and the weekday.
 */
#include "platform/machine/clock.h"

#include <cmath>
#include <cstdio>

#include "platform/machine/interrupts.h"

namespace pc {

double ClockSeconds() {
  SafePoint();
  return MainLineClock().steadySeconds;
}

std::string ClockHourMinute() {
  return ClockTimeText().substr(0, 5);
}

int ClockHourMinuteStamp() {
  DateTime d = MainLineWallClock();
  // 23:59 gives 2359 and 00:05 gives 5; the remainders match those in ClockTimeText, so stamp and
  // text change together.
  return (d.hour % 100) * 100 + d.minute % 100;
}

double ClockWholeSeconds() {
  return std::floor(ClockSeconds());
}

double ClockSecondsSince(double start) {
  double elapsed = ClockSeconds() - start;
  // From 86390 to 10 the difference is -86380, and adding a day gives 20 seconds.
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

std::string ClockTimeText() {
  SafePoint();
  DateTime d = MainLineWallClock();
  int hour = d.hour % 100, minute = d.minute % 100, second = int(d.second) % 100;
  // A remainder keeps its sign, so a negative field would yield characters below '0'; snprintf
  // takes those.
  if (hour >= 0 && minute >= 0 && second >= 0) {
    // The status line reads this at every round of an input loop: no formatting machinery.
    const char text[8] = {char('0' + hour / 10),   char('0' + hour % 10),   ':',
                          char('0' + minute / 10), char('0' + minute % 10), ':',
                          char('0' + second / 10), char('0' + second % 10)};
    // The array has no terminating NUL, so the length must be passed.
    return std::string(text, sizeof text);
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour % 100, d.minute % 100,
                int(d.second) % 100);
  return buf;
}

std::string ClockDateText() {
  SafePoint();
  DateTime d = MainLineWallClock();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
  return buf;
}

int ClockWeekday() {
  SafePoint();
  return MainLineWallClock().weekday;
}

}  // namespace pc
