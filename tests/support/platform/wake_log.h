// Where the idle rule woke the door: the clock after each idle wait, for tests of waits that
// must sleep until their time and no less.
#pragma once
#include <poll.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"

class WakeLog : public pc::Pump {
 public:
  WakeLog() { pc::AddPump(this); }
  ~WakeLog() override { pc::RemovePump(this); }
  WakeLog(const WakeLog&) = delete;
  WakeLog& operator=(const WakeLog&) = delete;

  // The clock at the first safe point at which `condition` holds, in `at` (kept at -1 until).
  void Mark(std::function<bool()> condition, int64_t& at) {
    at = -1;
    marks_.push_back({std::move(condition), &at});
  }
  // Milliseconds of the monotonic clock after each wait, from `since` on.
  std::vector<int64_t> WakesAfter(int64_t since) const {
    std::vector<int64_t> after;
    for (uint64_t ms : wakes_)
      if (int64_t(ms) > since) after.push_back(int64_t(ms) - since);
    return after;
  }

  bool Service() override {
    if (pc::IdleWaits() != seen_) {
      seen_ = pc::IdleWaits();
      wakes_.push_back(pc::CurrentClock().MonotonicMs());
    }
    for (Mark_& m : marks_)
      if (*m.at < 0 && m.condition()) *m.at = int64_t(pc::CurrentClock().MonotonicMs());
    return false;
  }
  int PollFds(struct pollfd*, int) override { return 0; }

 private:
  struct Mark_ {
    std::function<bool()> condition;
    int64_t* at;
  };
  std::vector<Mark_> marks_;
  std::vector<uint64_t> wakes_;
  uint64_t seen_ = pc::IdleWaits();
};
