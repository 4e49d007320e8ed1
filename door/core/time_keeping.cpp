#include "door/core/time_keeping.h"

#include <cmath>

#include "door/core/door_state.h"
#include "platform/machine/clock.h"

namespace {

constexpr int kMinutesPerDay = 1440;

}  // namespace

void GetTimeLeft(float& minutes) {
  GetTimeLeftAt(minutes, pc::ClockSeconds());
}

void GetTimeLeftAt(float& minutes, double secondsSinceMidnight) {
  float now = std::floor(float(secondsSinceMidnight / 60));
  if (now <= door.endMinute) {
    minutes = door.endMinute - now;
  } else {
    minutes = door.endMinute + kMinutesPerDay - now;
  }
}

void CreditElapsedTime(float startSeconds) {
  double t = pc::ClockWholeSeconds();
  if (startSeconds > t) t += pc::kSecondsPerDay;
  float d = std::floor(float((t - startSeconds) / 60));
  door.endMinute += d;
  if (door.endMinute >= kMinutesPerDay) door.endMinute -= kMinutesPerDay;
  door.creditedMinutes += d;
}
