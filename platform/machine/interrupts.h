// Interrupt vectors, the IF flag, and delivery of interrupt requests at safe points.
#pragma once
#include <poll.h>

#include <cstdint>

#include "platform/machine/signals.h"
#include "platform/machine/time_source.h"
#include "platform/machine/world.h"

namespace pc {

// Registers as a software interrupt sees them; enough for the BIOS and DOS calls we model.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
  bool carry = false;
  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
};

// A vector is a handler with its context: the model of a far pointer.
struct Vector {
  void (*fn)(void* ctx, Regs& regs) = nullptr;
  void* ctx = nullptr;
  bool operator==(const Vector&) const = default;
  explicit operator bool() const { return fn != nullptr; }
};

constexpr uint8_t kVecTimer = 0x08;
constexpr uint8_t kVecUserTick = 0x1C;
constexpr uint8_t kVecDosTerminate = 0x20;
constexpr uint8_t kVecDosFunction = 0x21;
constexpr uint8_t kVecTerminateAddress = 0x22;
constexpr uint8_t kVecCriticalError = 0x24;
constexpr uint8_t kVecMultiplex = 0x2F;
constexpr uint8_t kVecIrqMasterBase = 0x08;  // IRQ 0-7 -> vectors 08h-0Fh
constexpr uint8_t kVecIrqSlaveBase = 0x70;   // IRQ 8-15 -> vectors 70h-77h

Vector GetVector(uint8_t n);
void SetVector(uint8_t n, Vector v);
// Runs vector n as INT n would: IF cleared for the handler, restored on return.
// An empty vector is a no-op (an IRET stub).
void CallVector(uint8_t n, Regs& regs);
void CallVector(uint8_t n);

void disable();
void enable();  // a safe point
bool InterruptsEnabled();

// The interrupt controller model tells the platform which vector to run next.
class InterruptSource {
 public:
  virtual ~InterruptSource() = default;
  // The vector of the highest-priority pending, unmasked request, acknowledged; -1 when none.
  virtual int Acknowledge() = 0;
  // The controller's output to the processor: low while no unmasked request is pending, when a
  // safe point need not ask. A source that does not drive it is asked at every safe point.
  bool Requesting() const { return requesting_; }

 protected:
  void SetRequesting(bool on) { requesting_ = on; }

 private:
  bool requesting_ = true;
};
void SetInterruptSource(InterruptSource* source);

// Something at the Linux edge that the safe point services: lines, the console, the tick.
// A pump reports what it moved with NoteActivity() (bytes, keys, a tick delivered); the result
// of Service is not taken as activity.
class Pump {
 public:
  virtual ~Pump() = default;
  // Moves bytes between Linux and the model; returns true when anything happened. A pump with
  // nothing to do makes no system call here.
  virtual bool Service() = 0;
  // Descriptors to wait on when idle (events POLLIN/POLLOUT/POLLRDHUP); returns how many were
  // added. Asked before every wait; the descriptors stay registered with the kernel between
  // waits, so a pump that opens or closes one says so with DescriptorsChanged.
  virtual int PollFds(struct pollfd* fds, int max) = 0;
  // After the platform waited: the same descriptors with what poll() found (revents), so the
  // next Service looks only where there is news.
  virtual void PollResult(const struct pollfd* /*fds*/, int /*count*/) {}
  // Milliseconds until this pump needs service regardless of descriptors; -1 = none. 0 while
  // work inside the model is unfinished (a full transmit register the line can take).
  virtual int NextDeadlineMs() { return -1; }
  // Called just before the platform blocks: last chance to flush output (the console repaints).
  virtual void BeforeBlock() {}
  // True for a pump whose Service finds work only after news (something moved, NoteActivity;
  // its descriptors' events after a wait) or at its own looks now and then while the main line
  // is busy: a main-line safe point after which nothing moved passes it over, and every few
  // such safe points in a row service it, for those looks. Asked once, when it is added.
  virtual bool WaitsForNews() const { return false; }

  // True while this pump's Service would surely do nothing: it settled after a service that
  // left nothing to do, the count it named then stands and no hang-up signal came. A main-line
  // safe point passes a settled pump over; one that never settles is serviced every time.
  bool Settled() const { return settledOn_ && *settledOn_ == settledAt_ && !HangupRequested(); }

 protected:
  // count: what moves whenever anything the pump's next service would look at may have
  // changed (a line's count). The pump unsettles itself on every change of its own state.
  void SettleWhile(const uint64_t* count) {
    settledOn_ = count;
    settledAt_ = count ? *count : 0;
  }
  void Unsettle() { settledOn_ = nullptr; }

 private:
  const uint64_t* settledOn_ = nullptr;
  uint64_t settledAt_ = 0;
};
void AddPump(Pump* pump);
void RemovePump(Pump* pump);
// From a pump that opened or closed a descriptor its PollFds gives (a client attached or gone):
// the idle rule registers them afresh before it next waits. A number the kernel hands out
// again after a close is then not taken for the descriptor it was.
void DescriptorsChanged();
// From a pump's Service: it has more for the model at once (ticks slept through), so the
// safe point services it again after delivering what it raised, a few dozen times at most.
void ServiceAgain(Pump* pump);

// Where the processor is: how many handlers and pumps are running, and IF; and the idle rule's
// counts of what moved, which NoteActivity moves inline for every byte sent.
struct ProcessorState {
  int depth = 0;
  bool interruptsEnabled = true;
  // depth > 0 with IF clear, set again at every change of the two: what a handler's safe
  // point reads at each port access.
  bool handlerWithIfClear = false;
  void Changed() { handlerWithIfClear = depth > 0 && !interruptsEnabled; }
  uint32_t quietSafePoints = 0;
  uint64_t activity = 0;  // NoteActivity and NoteMainLineNews, for the rounds of polling loops
  uint64_t news = 0;      // counts NoteActivity, for the pumps that wait for news
};
inline ProcessorState& TheProcessor() {
  return The<ProcessorState, ResetOrder::Interrupts>();
}

// Delivers pending interrupts while IF is set and services the pumps. When the main line has
// passed a round of safe points in which nothing moved, blocks on every pump's descriptors (one
// epoll set, kept from one wait to the next) until the earliest deadline; under a manual clock
// it moves the clock there.
void TakeSafePoint();
// A handler's service loop passes one at every port access, with IF clear: there it does
// nothing, in a couple of loads.
inline void SafePoint(const ProcessorState& p) {
  if (p.handlerWithIfClear) return;
  TakeSafePoint();
}
inline void SafePoint() {
  SafePoint(TheProcessor());
}
// The safe point of a wait that does nothing else on its rounds (a pause timed on the clock):
// a round in which nothing moved goes idle at once rather than after a run of safe points.
void WaitPoint();
// Something moved: a byte, a key, a tick, a change of text memory, work of the program's own
// (a step of a background shuffle). The main line is then not idle.
inline void NoteActivity() {
  ProcessorState& p = TheProcessor();
  p.quietSafePoints = 0;
  ++p.activity;
  ++p.news;
}
// Something moved that no pump waits for (a byte the model took from its line, a key taken
// from a driver's ring, a window drawn): the main line is not idle, but the pumps that wait
// for news are not asked for it.
void NoteMainLineNews();

// A polling loop of the main line (a prompt waiting for a key) calls Next at the top of each
// round. When a whole round moved nothing the loop is only polling, and the next safe point
// that moves nothing blocks: a round after the last news rather than a run of safe points.
class PollingRounds {
 public:
  void Next();

 private:
  bool started_ = false;
  uint64_t seen_ = 0;
};

// The clock as the main line reads it (the door's readings, the deadlines below): one look at
// the system clock serves a stretch in which nothing moved, such as a round of a polling loop
// that only polls; news, the next round and each wait of the idle rule end the stretch. A
// manual clock is read every time: a test moves it where it likes.
ClockReading MainLineClock();
DateTime MainLineWallClock();
// From platform code that blocked outside the idle rule (a child program run to its end).
void ClockMayHaveMoved();

// Deadlines of waits written as loops over the clock: the idle rule sleeps no longer than
// the earliest one. A deadline holds until it has passed; a loop registers its next one on
// each round. None of these is a safe point.
void WakeAtMs(uint64_t monotonicMs);  // on CurrentClock().MonotonicMs()
void WakeBy(double seconds);          // from now
// On the clock's steady count of seconds since midnight (as ClockSeconds reads it); a time
// earlier in the day than now, by more than half a day, lies after midnight.
void WakeAtSecond(double secondsSinceMidnight);
// The next 18.2 Hz tick: a tick handler that has work on the next tick asks for it, or the
// process sleeps through ticks (they are all delivered when it next runs).
void WakeForTick();
// Drops the deadlines registered so far: they were set on a clock that a test replaced.
void ForgetWakeDeadlines();

// Power-on state for tests: empty vectors (DOS puts its services in, ResetDos), IF set, no
// interrupt source, no pumps, no deadlines, idle count reset.
void ResetInterrupts();
// How many times the idle rule has blocked (or, under a manual clock, advanced the clock).
uint64_t IdleWaits();

}  // namespace pc
