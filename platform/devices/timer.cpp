#include "platform/devices/timer.h"

#include "platform/devices/memory.h"
#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/machine/clock.h"

namespace pc {

namespace {

constexpr uint32_t kCallsPerCheck = 16;

}  // namespace

Timer::Timer(Pic* pic) : pic_(pic), delivered_(TickCount()) {
  if (!GetVector(kVecTimer)) {
    SetVector(kVecTimer, Vector{&Timer::BiosTick, this});
    ownsVector_ = true;
  }
  AddPump(this);
}

Timer::~Timer() {
  RemovePump(this);
  if (ownsVector_ && GetVector(kVecTimer) == Vector{&Timer::BiosTick, this})
    SetVector(kVecTimer, Vector{});
}

bool Timer::Service() {
  // A tick is 55 ms; reading the clock at every safe point would cost more than the ticks.
  if (!checkNow_ && ++callsSinceCheck_ < kCallsPerCheck) return false;
  checkNow_ = false;
  callsSinceCheck_ = 0;
  uint64_t due = TickCount();
  if (!followClock_) {
    delivered_ = due;
    return false;
  }
  if (due < delivered_) delivered_ = due;  // a fresh manual clock starts again at 0
  if (due == delivered_) return false;
  // Ticks slept through are all owed: the handlers count time in them. Each is delivered
  // before the next is raised, several to a safe point, until none is left.
  ++delivered_;
  checkNow_ = due > delivered_;
  pic_->Pulse(0);
  NoteActivity();
  if (checkNow_) ServiceAgain(this);
  return true;
}

void Timer::BeforeBlock() {
  checkNow_ = true;
}

// The tick itself wakes nobody: a handler that needs the next one asks with WakeForTick. A
// tick that is due is delivered before the platform sleeps again. Asked by the idle rule just
// after its own look at the clock, which serves here too.
int Timer::NextDeadlineMs() {
  return followClock_ && TickCountAt(MainLineClock().monotonicMs) > delivered_ ? 0 : -1;
}

void Timer::TickNow() {
  pic_->Pulse(0);
}

void Timer::BiosTick(void*, Regs& regs) {
  uint32_t ticks = uint32_t(PeekWord(kBiosDataSeg, kBdaTickCount)) |
                   uint32_t(PeekWord(kBiosDataSeg, kBdaTickCount + 2)) << 16;
  ++ticks;
  PokeWord(kBiosDataSeg, kBdaTickCount, uint16_t(ticks));
  PokeWord(kBiosDataSeg, kBdaTickCount + 2, uint16_t(ticks >> 16));
  CallVector(kVecUserTick, regs);
  outb(kPortPicMasterCommand, kPicEoi);
}

}  // namespace pc
