#include "platform/interrupts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace pc {
namespace {

using Steady = std::chrono::steady_clock;

// A main line that has moved nothing for this long is only polling.
constexpr auto kIdleAfter = std::chrono::milliseconds(30);
// After a wait the program gets a short slice before the next one, so a loop that passes
// several safe points per round still makes a round per wake-up. The slice ends after a
// millisecond or a few hundred safe points, whichever comes first, to keep idle CPU low.
constexpr auto kSliceAfterWait = std::chrono::milliseconds(1);
constexpr uint32_t kSliceSafePoints = 500;
// Under a manual clock time only moves when the door idles, so idleness is counted in safe
// points instead of milliseconds.
constexpr uint32_t kManualIdleSafePoints = 100;
constexpr uint32_t kManualSliceSafePoints = 10;
// A source that never stops asserting must not hang a safe point.
constexpr int kMaxDeliveriesPerSafePoint = 1000;
constexpr int kMaxPollFds = 64;
constexpr size_t kScreenBytes = size_t{kScreenRows} * kScreenCols * 2;

struct State {
  std::array<Vector, 256> vectors{};
  bool interruptsEnabled = true;
  InterruptSource* source = nullptr;
  std::vector<Pump*> pumps;
  int depth = 0;
  Steady::time_point lastActivity = Steady::now();
  Steady::time_point sliceUntil{};
  uint32_t sliceLeft = 0;
  uint32_t quietSafePoints = 0;
  std::array<uint8_t, kScreenBytes> screen{};
  uint64_t idleWaits = 0;

  State() { Reset(); }
  void Reset() {
    vectors.fill(Vector{});
    vectors[kVecDosFunction] = DosFunctionVector();
    vectors[kVecMultiplex] = DosMultiplexVector();
    interruptsEnabled = true;
    source = nullptr;
    pumps.clear();
    depth = 0;
    lastActivity = Steady::now();
    sliceUntil = {};
    sliceLeft = 0;
    quietSafePoints = 0;
    screen.fill(0);
    idleWaits = 0;
  }
};

State& S() {
  static State state;
  return state;
}

struct DepthGuard {
  DepthGuard() { ++S().depth; }
  ~DepthGuard() { --S().depth; }
};

void Deliver(State& s) {
  if (!s.source) return;
  for (int i = 0; i < kMaxDeliveriesPerSafePoint && s.interruptsEnabled; ++i) {
    int vector = s.source->Acknowledge();
    if (vector < 0) return;
    CallVector(uint8_t(vector));
  }
}

void ServicePumps(State& s) {
  std::vector<Pump*> pumps = s.pumps;  // a pump may remove itself
  for (Pump* p : pumps) {
    if (std::find(s.pumps.begin(), s.pumps.end(), p) != s.pumps.end()) p->Service();
  }
}

// A change of the visible screen is activity too: the door is drawing, not waiting.
bool ScreenChanged(State& s) {
  const uint8_t* now = MemoryAt(BiosVideoSegment(), BiosActivePageOffset());
  if (std::memcmp(now, s.screen.data(), kScreenBytes) == 0) return false;
  std::memcpy(s.screen.data(), now, kScreenBytes);
  return true;
}

void BeforeBlock(State& s) {
  std::vector<Pump*> pumps = s.pumps;
  for (Pump* p : pumps) p->BeforeBlock();
}

void WaitManual(State& s, ManualClock& clock) {
  if (++s.quietSafePoints < kManualIdleSafePoints) return;
  if (ScreenChanged(s)) {
    NoteActivity();
    return;
  }
  BeforeBlock(s);
  s.quietSafePoints = kManualIdleSafePoints - kManualSliceSafePoints;
  clock.AdvanceMs(uint64_t(MsUntilNextTick()));
  ++s.idleWaits;
}

void WaitSystem(State& s) {
  Steady::time_point now = Steady::now();
  if (now - s.lastActivity < kIdleAfter) return;
  if (s.sliceLeft > 0 && now < s.sliceUntil) {
    --s.sliceLeft;
    return;
  }
  if (ScreenChanged(s)) {
    NoteActivity();
    return;
  }
  BeforeBlock(s);
  std::array<pollfd, kMaxPollFds> fds{};
  int count = 0;
  int timeout = MsUntilNextTick();
  for (Pump* p : s.pumps) {
    count += p->PollFds(fds.data() + count, kMaxPollFds - count);
    int deadline = p->NextDeadlineMs();
    if (deadline >= 0) timeout = std::min(timeout, deadline);
  }
  poll(fds.data(), nfds_t(count), timeout);  // EINTR is fine: a signal is news too
  ++s.idleWaits;
  s.sliceUntil = Steady::now() + kSliceAfterWait;
  s.sliceLeft = kSliceSafePoints;
  ServicePumps(s);
  Deliver(s);
}

}  // namespace

Vector GetVector(uint8_t n) {
  return S().vectors[n];
}
void SetVector(uint8_t n, Vector v) {
  S().vectors[n] = v;
}

void CallVector(uint8_t n, Regs& regs) {
  State& s = S();
  Vector v = s.vectors[n];
  if (!v) return;
  struct FlagGuard {
    bool saved = S().interruptsEnabled;
    ~FlagGuard() { S().interruptsEnabled = saved; }
  } flags;
  DepthGuard depth;
  s.interruptsEnabled = false;
  v.fn(v.ctx, regs);
}

void CallVector(uint8_t n) {
  Regs regs;
  CallVector(n, regs);
}

void disable() {
  S().interruptsEnabled = false;
}

void enable() {
  S().interruptsEnabled = true;
  SafePoint();
}

bool InterruptsEnabled() {
  return S().interruptsEnabled;
}

void SetInterruptSource(InterruptSource* source) {
  S().source = source;
}

void AddPump(Pump* pump) {
  State& s = S();
  if (std::find(s.pumps.begin(), s.pumps.end(), pump) == s.pumps.end()) s.pumps.push_back(pump);
}

void RemovePump(Pump* pump) {
  State& s = S();
  s.pumps.erase(std::remove(s.pumps.begin(), s.pumps.end(), pump), s.pumps.end());
}

void SafePoint() {
  State& s = S();
  if (s.depth > 0) {
    // Inside a handler or a pump: only a handler that set IF again takes further requests.
    if (s.interruptsEnabled) Deliver(s);
    return;
  }
  DepthGuard depth;
  ServicePumps(s);
  if (s.interruptsEnabled) Deliver(s);
  Clock& clock = CurrentClock();
  if (clock.IsManual()) {
    WaitManual(s, static_cast<ManualClock&>(clock));
  } else {
    WaitSystem(s);
  }
}

void NoteActivity() {
  State& s = S();
  s.lastActivity = Steady::now();
  s.quietSafePoints = 0;
}

void ResetInterrupts() {
  S().Reset();
}

uint64_t IdleWaits() {
  return S().idleWaits;
}

}  // namespace pc
