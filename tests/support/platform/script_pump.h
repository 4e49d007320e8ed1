// A scripted caller for in-process door tests, run from the safe points as a pump.
#pragma once
#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/machine/interrupts.h"

// Steps that happen while the door runs: each waits for its condition (checked at every safe
// point), acts, and hands over to the next, so a scenario reads in the order it happens.
// A timed step counts its seconds on the clock from the moment it became the next one.
class ScriptPump : public pc::Pump {
 public:
  void When(std::function<bool()> condition, std::function<void()> action);
  void After(double seconds, std::function<void()> action);
  // Keys fed into the keyboard buffer as it makes room, ahead of the steps.
  void QueueKeys(const std::string& keys) { keys_ += keys; }
  bool Done() const { return steps_.empty() && keys_.empty(); }
  bool Service() override;
  int PollFds(struct pollfd*, int) override { return 0; }
  // A timed step is a deadline: the idle rule moves the clock no further than its time.
  int NextDeadlineMs() override;

 private:
  struct Step {
    std::function<bool()> condition;  // empty for a timed step
    uint64_t delayMs = 0;
    std::function<void()> action;
  };
  bool Due(const Step& step);
  std::deque<Step> steps_;
  std::string keys_;
  uint64_t sinceMs_ = 0;  // when the front step became the next one
};
