#include "tests/support/platform/script_pump.h"

#include "platform/machine/bios.h"
#include "platform/machine/clock.h"

void ScriptPump::When(std::function<bool()> condition, std::function<void()> action) {
  if (steps_.empty()) sinceMs_ = pc::CurrentClock().MonotonicMs();
  steps_.push_back({std::move(condition), 0, std::move(action)});
}

void ScriptPump::After(double seconds, std::function<void()> action) {
  if (steps_.empty()) sinceMs_ = pc::CurrentClock().MonotonicMs();
  steps_.push_back({nullptr, uint64_t(seconds * 1000), std::move(action)});
}

bool ScriptPump::Due(const Step& step) {
  if (step.condition) return step.condition();
  return pc::CurrentClock().MonotonicMs() - sinceMs_ >= step.delayMs;
}

int ScriptPump::NextDeadlineMs() {
  if (steps_.empty() || steps_.front().condition) return -1;
  uint64_t now = pc::CurrentClock().MonotonicMs(), due = sinceMs_ + steps_.front().delayMs;
  return due > now ? int(due - now) : 0;
}

bool ScriptPump::Service() {
  size_t fed = 0;
  while (fed < keys_.size() && pc::BiosKeyRoom() > 0) pc::BiosPushKey(uint8_t(keys_[fed++]));
  keys_.erase(0, fed);
  if (steps_.empty() || !Due(steps_.front())) return false;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  sinceMs_ = pc::CurrentClock().MonotonicMs();
  step.action();
  return true;
}
