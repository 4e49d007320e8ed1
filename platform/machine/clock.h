// The door's readings of the time of day and the date; the clocks behind them are in
// time_source.h.
#pragma once
#include <string>

#include "platform/machine/time_source.h"

namespace pc {

constexpr double kSecondsPerDay = 86400;

// The door's readings. Each is a safe point and reads the clock as the main line sees it
// (MainLineClock: one look serves a round that moved nothing). Every time the door measures
// (time left, the keyboard time-out, chat credit, pauses) is on ClockSeconds, the steady count
// of the clock; the texts show the wall clock's time of day and date.
double ClockSeconds();          // seconds since midnight with fraction (BASIC's TIMER), steady
std::string ClockTimeText();    // "HH:MM:SS"
std::string ClockHourMinute();  // "HH:MM", the status line's and the drop files' time
// The hour and minute ClockHourMinute would show, as one number (hour x 100 + minute): two
// readings are the same text exactly when they are the same number. For a loop that only asks
// whether the minute turned, once a round: not a safe point (the round passes its own).
int ClockHourMinuteStamp();
double ClockWholeSeconds();  // ClockSeconds without its fraction
// Seconds from start (a ClockSeconds reading) to now, across one midnight.
double ClockSecondsSince(double start);
std::string ClockDateText();  // "MM-DD-YYYY"
int ClockWeekday();           // 0 = Sunday .. 6 = Saturday

}  // namespace pc
