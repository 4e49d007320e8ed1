// The 18.2 Hz timer tick: channel 0 of the interval timer raises IRQ 0, and the BIOS handler
// at vector 08h counts the tick in the BIOS data area and calls the user tick vector 1Ch.
#pragma once
#include <cstdint>

#include "platform/machine/interrupts.h"

namespace pc {

class Pic;

class Timer : public Pump {
 public:
  // Installs the BIOS tick handler at vector 08h unless one is there already. Raises one
  // IRQ 0 per tick of the platform's tick count that it has not raised yet.
  explicit Timer(Pic* pic);
  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Service() override;
  int PollFds(struct pollfd*, int) override { return 0; }
  int NextDeadlineMs() override;
  void BeforeBlock() override;
  // The tick is looked at after a wait and every few services; a tick owed makes the idle
  // rule service every pump before it sleeps.
  bool WaitsForNews() const override { return true; }

  // Raises one tick now, besides those the clock brings (tests drive the tick this way).
  void TickNow();
  // Off: only TickNow ticks (tests that count ticks exactly); on by default.
  void FollowClock(bool on) { followClock_ = on; }

 private:
  static void BiosTick(void* ctx, Regs& regs);

  Pic* pic_;
  uint64_t delivered_ = 0;
  bool ownsVector_ = false;
  bool followClock_ = true;
  bool checkNow_ = true;  // after the platform blocked, the tick is looked at at once
  uint32_t callsSinceCheck_ = 0;
};

}  // namespace pc
