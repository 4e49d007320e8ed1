#include "platform/machine/interrupts.h"

#include <malloc.h>
#include <sys/epoll.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/devices/memory.h"
#include "platform/machine/fd_io.h"
#include "platform/machine/signals.h"
#include "platform/machine/time_source.h"
#include "platform/machine/world.h"

namespace pc {
namespace {

// A round of a door's polling loop passes fewer safe points than this. When a whole run of
// them moved nothing, the loop is only polling and the next one blocks.
constexpr uint32_t kQuietSafePoints = 32;
// The pumps that wait for news are serviced at least once in this many main-line safe points:
// their looks while the main line is busy count their services, as a clock read at every safe
// point would cost more than the service it saves.
constexpr uint32_t kPassesPerService = 8;
// A source that never stops asserting must not hang a safe point.
constexpr int kMaxDeliveriesPerSafePoint = 1000;
constexpr int kMaxServiceAgain = 64;
constexpr int kMaxPollFds = 64;
constexpr size_t kScreenBytes = size_t{kScreenRows} * kScreenCols * 2;
constexpr uint64_t kNever = UINT64_MAX;
constexpr double kHalfDay = 43200, kDay = 86400;
constexpr int64_t kLongSleepMs = 1000;
constexpr uint64_t kTrimIntervalMs = 1000;

// The idle rule hands poll()'s events to the pumps as the kernel's epoll set reports them.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLERR == POLLERR &&
              EPOLLHUP == POLLHUP && EPOLLRDHUP == POLLRDHUP && EPOLLPRI == POLLPRI);

// The descriptors the idle rule waits on stay registered with the kernel from one wait to the
// next: only a change of what the pumps wait for costs a system call. Pumps that came or went,
// or opened or closed a descriptor, make the set stale; a stale set is made afresh, so a
// descriptor number used again after a close never finds the registration of the old one.
struct Watched {
  OwnedFd set;
  bool stale = true;
  bool polling = false;  // a descriptor the set cannot hold (a plain file): poll() them all
  int count = 0;
  std::array<pollfd, kMaxPollFds> fds{};  // as registered, in the order the pumps gave them
};

// What the pumps that wait for news saw at their last service: the count of news then, and
// the main-line safe points that have passed them over since. A pump added, and the idle
// rule's check, make it stale.
class NewsLook {
 public:
  bool Stale(uint64_t news) const { return news != news_ || passes_ >= kPassesPerService; }
  void Took(uint64_t news) {
    news_ = news;
    passes_ = 0;
  }
  void PassedOver() { ++passes_; }
  void Forget() { passes_ = kPassesPerService; }

 private:
  uint64_t news_ = 0;
  uint32_t passes_ = kPassesPerService;
};

// The main line's last look at the system clock, and the count of news it was taken at.
struct Looked {
  Clock* clock = nullptr;  // none that serves
  uint64_t activity = 0;
  ClockReading reading;
  bool wall = false;
  DateTime wallReading;
};

// What every safe point and a key's wake-up reach comes first, in a few cache lines; the
// vectors, the descriptors as registered and the copy of the screen after it.
struct State {
  bool& interruptsEnabled = TheProcessor().interruptsEnabled;
  InterruptSource* source = nullptr;
  std::vector<Pump*> pumps;
  std::vector<Pump*> everyPoint;  // the pumps that do not wait for news, in the same order
  std::vector<Pump*> blocking;    // the pumps as they were when the idle rule began to block
  bool servicing = false;         // the pumps are being serviced: a removal leaves a gap
  bool gaps = false;
  Pump* again = nullptr;
  int& depth = TheProcessor().depth;
  uint32_t& quietSafePoints = TheProcessor().quietSafePoints;
  uint64_t& activity = TheProcessor().activity;
  uint64_t& news = TheProcessor().news;
  uint64_t wakeAtMs = kNever;
  bool deadlinePassed = false;
  uint64_t screenGeneration = 0;
  uint16_t screenOffset = 0;
  // Text memory as written up to the start of a polling round that began with news: those
  // writes had the round after them already.
  uint64_t screenHadRound = kNever;
  bool screenCopyStale = false;  // not taken since such writes: the next change counts
  uint64_t idleWaits = 0;
  uint64_t trimmedAtMs = kNever;  // real time of the last give-back of freed memory
  NewsLook newsLook;
  Looked looked;
  std::array<Vector, 256> vectors{};
  Watched watched;
  std::array<uint8_t, kScreenBytes> screen{};

  State() { Reset(); }
  void Reset() {
    vectors.fill(Vector{});
    interruptsEnabled = true;
    source = nullptr;
    pumps.clear();
    everyPoint.clear();
    blocking.clear();
    servicing = false;
    gaps = false;
    again = nullptr;
    depth = 0;
    TheProcessor().Changed();
    quietSafePoints = 0;
    activity = 0;
    news = 0;
    wakeAtMs = kNever;
    deadlinePassed = false;
    screenGeneration = VideoGeneration() - 1;  // compared at the first idle check
    screenOffset = 0;
    screenHadRound = kNever;
    screenCopyStale = false;
    screen.fill(0);
    idleWaits = 0;
    trimmedAtMs = kNever;
    watched = Watched{};
    looked = Looked{};
    newsLook = NewsLook{};
  }
};

inline State& TheInterrupts() {
  return The<State, ResetOrder::Interrupts>();
}

struct DepthGuard {
  DepthGuard() {
    ++p.depth;
    p.Changed();
  }
  ~DepthGuard() {
    --p.depth;
    p.Changed();
  }
  ProcessorState& p = TheProcessor();
};

[[gnu::noinline]] void DeliverRequests(State& s) {
  for (int i = 0;
       i < kMaxDeliveriesPerSafePoint && s.interruptsEnabled && s.source && s.source->Requesting();
       ++i) {
    int vector = s.source->Acknowledge();
    if (vector < 0) return;
    CallVector(uint8_t(vector));
  }
}

// At every safe point, and nearly always with the controller's output low.
inline void Deliver(State& s) {
  if (s.source && s.source->Requesting()) DeliverRequests(s);
}

void CloseGaps(std::vector<Pump*>& list) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// Runs at every safe point, so the list is walked in place: a pump that removes itself (or
// another) meanwhile leaves a gap, closed afterwards; one added meanwhile waits for the next.
void ServicePumps(State& s, const std::vector<Pump*>& list) {
  const size_t count = list.size();
  s.servicing = true;
  for (size_t i = 0; i < count && i < list.size(); ++i)
    if (Pump* p = list[i]; p && !p->Settled()) p->Service();
  s.servicing = false;
  if (s.gaps) {
    CloseGaps(s.pumps);
    CloseGaps(s.everyPoint);
    s.gaps = false;
  }
}

// A gap left by a pump removed during a service is no settled pump.
bool AllSettled(const std::vector<Pump*>& list) {
  for (const Pump* p : list)
    if (!p || !p->Settled()) return false;
  return true;
}

// Every pump. News made meanwhile (a byte a UART passed to its line, after the line's pump
// ran) and by the handlers delivered after this is news for the next safe point.
void ServiceAllPumps(State& s) {
  uint64_t seen = s.news;
  ServicePumps(s, s.pumps);
  s.newsLook.Took(seen);
}

// A wake that brought bytes (the line took them in as it was handed its events) services the
// pumps every safe point services, which pass them on to the model; the others (a tick owed,
// the console's looks) wait for the next service of all, at the next news or a few safe points
// on, so that a key's echo does not wait behind the tick's handlers. An owed tick is still
// delivered before the platform sleeps again: it is a deadline that has passed.
void ServiceAfterWake(State& s, bool bytesCame) {
  if (!bytesCame) return ServiceAllPumps(s);
  uint64_t seen = s.news;
  ServicePumps(s, s.everyPoint);
  s.newsLook.Took(seen);
}

// A change of the visible screen is activity too: the door is drawing, not waiting. The
// cells are compared only after something wrote to text memory or the page moved, and not
// when the writes were news that a polling loop has had its round after (a prompt's echo in
// the local window): the copy is then left stale, and the next change found counts as one
// without a comparison.
bool ScreenChanged(State& s) {
  uint16_t offset = BiosActivePageOffset();
  uint64_t generation = VideoGeneration();
  if (generation == s.screenGeneration && offset == s.screenOffset) return false;
  if (generation == s.screenHadRound && offset == s.screenOffset) {
    s.screenGeneration = generation;
    s.screenCopyStale = true;
    return false;
  }
  s.screenGeneration = generation;
  s.screenOffset = offset;
  const uint8_t* now = MemoryView(BiosVideoSegment(), offset, kScreenBytes);
  if (!s.screenCopyStale && std::memcmp(now, s.screen.data(), kScreenBytes) == 0) return false;
  s.screenCopyStale = false;
  std::memcpy(s.screen.data(), now, kScreenBytes);
  return true;
}

// A pump may add or remove pumps meanwhile: the list as it was is walked, from a copy kept in
// the state so that an idle wait allocates nothing. Pumps run at depth, so this never nests.
void BeforeBlock(State& s) {
  s.blocking.assign(s.pumps.begin(), s.pumps.end());
  for (Pump* p : s.blocking) p->BeforeBlock();
}

// Milliseconds until the earliest deadline anyone registered; -1 when there is none, 0 when
// the main line must run another round first. A registered deadline that has passed is
// dropped here, after its loop had a round to see it.
int64_t Timeout(State& s, uint64_t nowMs) {
  int64_t timeout = -1;
  if (s.deadlinePassed) {
    s.deadlinePassed = false;
    return 0;
  }
  if (s.wakeAtMs != kNever) {
    if (s.wakeAtMs <= nowMs) {
      s.wakeAtMs = kNever;
      return 0;
    }
    timeout = int64_t(s.wakeAtMs - nowMs);
  }
  for (Pump* p : s.pumps) {
    int deadline = p->NextDeadlineMs();
    if (deadline == 0) return 0;
    if (deadline > 0 && (timeout < 0 || deadline < timeout)) timeout = deadline;
  }
  return timeout;
}

// What the set holds for the descriptor of fds[i]: the events of every entry on it (a socket
// that is both a pump's client and the console's keyboard), registered once, at its first.
bool FirstOnDescriptor(const pollfd* fds, int i) {
  for (int j = 0; j < i; ++j)
    if (fds[j].fd == fds[i].fd) return false;
  return true;
}

uint32_t EventsOnDescriptor(const pollfd* fds, int count, int i) {
  uint32_t events = 0;
  for (int j = i; j < count; ++j)
    if (fds[j].fd == fds[i].fd) events |= uint16_t(fds[j].events);
  return events;
}

// The registration of fds[i]'s descriptor; the entry's index comes back with its events.
epoll_event Registration(const pollfd* fds, int count, int i) {
  epoll_event ev{};
  ev.events = EventsOnDescriptor(fds, count, i);
  ev.data.u32 = uint32_t(i);
  return ev;
}

// Made at every wait: the entries up to count and pumps are written before they are read, and
// clearing the rest would cost more than the wait's own work.
struct Waiting final : IdleWaiter {
  std::array<pollfd, kMaxPollFds> fds;
  std::array<Pump*, kMaxPollFds> pump;
  std::array<int, kMaxPollFds> counts;
  int count = 0;
  size_t pumps = 0;
  bool pumpFds = false;  // descriptors besides the signals' one
  const Watched* watched = nullptr;

  bool Wait(int ms) override {
    // Only the signal descriptor and no wait: the handler's note answers for the look that
    // test programs would otherwise make at every step of the clock.
    if (ms == 0 && !pumpFds && (count == 0 || !SignalPollFdMayBeReady())) return false;
    // EINTR is fine: a signal is news too.
    if (count == 0 || watched->polling) return poll(fds.data(), nfds_t(count), ms) > 0;
    std::array<epoll_event, kMaxPollFds> ready;
    int n = epoll_wait(watched->set.Get(), ready.data(), count, ms);
    for (int k = 0; k < n; ++k) {
      int at = int(ready[k].data.u32);
      // Each entry on the descriptor sees what poll() would have shown it.
      for (int j = at; j < count; ++j) {
        if (fds[j].fd != fds[at].fd) continue;
        fds[j].revents = short(ready[k].events & (uint16_t(fds[j].events) | POLLERR | POLLHUP));
      }
    }
    return n > 0;
  }
};

void CollectFds(State& s, Waiting& w) {
  w.count = 0;
  w.pumps = 0;
  int fd = SignalPollFd();
  if (fd >= 0) w.fds[w.count++] = pollfd{fd, POLLIN, 0};
  for (Pump* p : s.pumps) {
    if (w.pumps == w.pump.size()) break;
    int n = p->PollFds(w.fds.data() + w.count, kMaxPollFds - w.count);
    w.pump[w.pumps] = p;
    w.counts[w.pumps++] = n;
    w.count += n;
  }
}

void MakeSetAfresh(Watched& r, const Waiting& w) {
  r.set.Reset(epoll_create1(EPOLL_CLOEXEC));
  r.stale = false;
  r.polling = !r.set.Valid();
  r.count = w.count;
  for (int i = 0; i < w.count; ++i) {
    r.fds[i] = w.fds[i];
    if (r.polling || !FirstOnDescriptor(w.fds.data(), i)) continue;
    epoll_event ev = Registration(w.fds.data(), w.count, i);
    if (epoll_ctl(r.set.Get(), EPOLL_CTL_ADD, w.fds[i].fd, &ev) != 0) r.polling = true;
  }
}

// Brings the set to what the pumps wait for now: a change of events is one call for that
// descriptor; other descriptors, or a pump's report of a change, make the set afresh.
void Register(Watched& r, const Waiting& w) {
  bool same = !r.stale && r.count == w.count;
  bool events = true;
  for (int i = 0; same && i < w.count; ++i) {
    same = r.fds[i].fd == w.fds[i].fd;
    events = events && r.fds[i].events == w.fds[i].events;
  }
  if (!same) return MakeSetAfresh(r, w);
  if (events) return;
  for (int i = 0; i < w.count && !r.polling; ++i) {
    if (!FirstOnDescriptor(w.fds.data(), i)) continue;
    epoll_event ev = Registration(w.fds.data(), w.count, i);
    if (ev.events == EventsOnDescriptor(r.fds.data(), r.count, i)) continue;
    if (epoll_ctl(r.set.Get(), EPOLL_CTL_MOD, w.fds[i].fd, &ev) != 0) return MakeSetAfresh(r, w);
  }
  for (int i = 0; i < w.count; ++i) r.fds[i].events = w.fds[i].events;
}

void HandOut(State& s, const Waiting& w) {
  int at = 0;
  if (SignalPollFd() >= 0) {
    if (w.fds[0].revents) DrainSignalPollFd();
    at = 1;
  }
  // The pumps as CollectFds saw them: a pump that one of them removes meanwhile has its
  // descriptors skipped.
  for (size_t i = 0; i < w.pumps; ++i) {
    if (w.counts[i] > 0 && std::find(s.pumps.begin(), s.pumps.end(), w.pump[i]) != s.pumps.end())
      w.pump[i]->PollResult(w.fds.data() + at, w.counts[i]);
    at += w.counts[i];
  }
}

// Heap pages that the start-up or a screen used and freed stay the process's own until they
// are given back: before a sleep that may be long, at most once a second.
void GiveBackFreedMemory(State& s, int64_t timeoutMs) {
  if (timeoutMs >= 0 && timeoutMs < kLongSleepMs) return;
  uint64_t now = SteadyMs();
  if (s.trimmedAtMs != kNever && now - s.trimmedAtMs < kTrimIntervalMs) return;
  s.trimmedAtMs = now;
  malloc_trim(0);
}

// The main line moved nothing for a whole run of safe points.
void Idle(State& s) {
  s.quietSafePoints = 0;  // whatever happens, the next check is a round away
  // A deadline found due is a pump's as likely as a loop's: it is serviced at the next safe
  // point, when this one does not wait.
  s.newsLook.Forget();
  if (ScreenChanged(s)) return;
  // The sleep is measured from now, not from the round's look at the clock.
  s.looked.clock = nullptr;
  if (Timeout(s, MainLineClock().monotonicMs) == 0) return;
  BeforeBlock(s);
  // Flushing may have taken in news (input read with the output), so look again.
  int64_t timeout = Timeout(s, MainLineClock().monotonicMs);
  if (timeout == 0) return;
  GiveBackFreedMemory(s, timeout);
  Waiting w;
  CollectFds(s, w);
  w.pumpFds = w.count > (SignalPollFd() >= 0 ? 1 : 0);
  Register(s.watched, w);
  w.watched = &s.watched;
  CurrentClock().IdleStep(w, timeout, w.pumpFds);
  s.looked.clock = nullptr;
  ++s.idleWaits;
  uint64_t before = s.activity;
  HandOut(s, w);
  ServiceAfterWake(s, s.activity != before);
  if (s.interruptsEnabled) Deliver(s);
}

}  // namespace

Vector GetVector(uint8_t n) {
  return TheInterrupts().vectors[n];
}
void SetVector(uint8_t n, Vector v) {
  TheInterrupts().vectors[n] = v;
}

void CallVector(uint8_t n, Regs& regs) {
  State& s = TheInterrupts();
  Vector v = s.vectors[n];
  if (!v) return;
  struct FlagGuard {
    explicit FlagGuard(State& s) : flag(s.interruptsEnabled), saved(flag) {}
    ~FlagGuard() {
      flag = saved;
      TheProcessor().Changed();
    }
    bool& flag;
    bool saved;
  } flags(s);
  DepthGuard depth;
  s.interruptsEnabled = false;
  TheProcessor().Changed();
  v.fn(v.ctx, regs);
}

void CallVector(uint8_t n) {
  Regs regs;
  CallVector(n, regs);
}

void disable() {
  TheInterrupts().interruptsEnabled = false;
  TheProcessor().Changed();
}

void enable() {
  TheInterrupts().interruptsEnabled = true;
  TheProcessor().Changed();
  SafePoint();
}

bool InterruptsEnabled() {
  return TheInterrupts().interruptsEnabled;
}

void SetInterruptSource(InterruptSource* source) {
  TheInterrupts().source = source;
}

void AddPump(Pump* pump) {
  State& s = TheInterrupts();
  if (std::find(s.pumps.begin(), s.pumps.end(), pump) == s.pumps.end()) {
    s.pumps.push_back(pump);
    if (!pump->WaitsForNews()) s.everyPoint.push_back(pump);
  }
  s.watched.stale = true;
  s.newsLook.Forget();
}

void DescriptorsChanged() {
  TheInterrupts().watched.stale = true;
}

void ServiceAgain(Pump* pump) {
  TheInterrupts().again = pump;
}

void RemovePump(Pump* pump) {
  State& s = TheInterrupts();
  if (s.again == pump) s.again = nullptr;
  s.watched.stale = true;
  for (std::vector<Pump*>* list : {&s.pumps, &s.everyPoint}) {
    if (s.servicing)
      std::replace(list->begin(), list->end(), pump, static_cast<Pump*>(nullptr));
    else
      list->erase(std::remove(list->begin(), list->end(), pump), list->end());
  }
  s.gaps = s.gaps || s.servicing;
}

namespace {

[[gnu::noinline]] void MainLineSafePoint(State& s) {
  DepthGuard depth;
  if (s.newsLook.Stale(s.news)) {
    ServiceAllPumps(s);
  } else {
    s.newsLook.PassedOver();
    // Nearly every one of these finds the UARTs as their last service left them.
    if (!AllSettled(s.everyPoint)) ServicePumps(s, s.everyPoint);
  }
  if (s.interruptsEnabled) Deliver(s);
  for (int i = 0; i < kMaxServiceAgain && s.again && s.interruptsEnabled; ++i) {
    Pump* p = s.again;
    s.again = nullptr;
    p->Service();
    Deliver(s);
  }
  if (++s.quietSafePoints >= kQuietSafePoints) Idle(s);
}

}  // namespace

void TakeSafePoint() {
  State& s = TheInterrupts();
  if (s.depth > 0) {
    // Inside a handler or a pump: only a handler that set IF again takes further requests.
    if (s.interruptsEnabled) Deliver(s);
    return;
  }
  MainLineSafePoint(s);
}

namespace {

// The main line's round is over and moved nothing: the next safe point that moves nothing
// goes idle.
void IdleAtNextQuietSafePoint(State& s) {
  if (s.depth == 0 && s.quietSafePoints + 1 < kQuietSafePoints)
    s.quietSafePoints = kQuietSafePoints - 1;
}

}  // namespace

void WaitPoint() {
  // One safe point is the whole round of such a wait: when it moves nothing the next one
  // would only poll again.
  IdleAtNextQuietSafePoint(TheInterrupts());
  SafePoint();
}

void NoteMainLineNews() {
  State& s = TheInterrupts();
  s.quietSafePoints = 0;
  ++s.activity;
}

void PollingRounds::Next() {
  State& s = TheInterrupts();
  s.looked.clock = nullptr;
  if (started_ && s.activity == seen_)
    IdleAtNextQuietSafePoint(s);
  else
    s.screenHadRound = VideoGeneration();
  started_ = true;
  seen_ = s.activity;
}

namespace {

[[gnu::noinline]] ClockReading LookAtClock(State& s, Clock& clock) {
  if (clock.IsManual()) return clock.Read();
  s.looked.clock = &clock;
  s.looked.activity = s.activity;
  s.looked.reading = clock.Read();
  s.looked.wall = false;
  return s.looked.reading;
}

}  // namespace

// Asked a dozen times a key, nearly always inside a stretch: that answer stays a few loads.
ClockReading MainLineClock() {
  State& s = TheInterrupts();
  Clock& clock = CurrentClock();
  // A manual clock's reading is never kept, so it never serves here.
  if (s.looked.activity == s.activity && s.looked.clock == &clock) return s.looked.reading;
  return LookAtClock(s, clock);
}

DateTime MainLineWallClock() {
  State& s = TheInterrupts();
  Clock& clock = CurrentClock();
  if (clock.IsManual()) return clock.Now();
  MainLineClock();
  if (!s.looked.wall) {
    s.looked.wallReading = clock.Now();
    s.looked.wall = true;
  }
  return s.looked.wallReading;
}

void ClockMayHaveMoved() {
  TheInterrupts().looked.clock = nullptr;
}

namespace {

// The deadlines below on one look at the clock: a manual clock is read at every look, and a
// prompt registers two of them every round.
void WakeAtMs(State& s, uint64_t monotonicMs, uint64_t nowMs) {
  // A deadline that has passed gives way to the new one; its loop still gets its round.
  if (s.wakeAtMs != kNever && s.wakeAtMs <= nowMs) {
    s.deadlinePassed = true;
    s.wakeAtMs = monotonicMs;
    return;
  }
  s.wakeAtMs = std::min(s.wakeAtMs, monotonicMs);
}

// Whole milliseconds from seconds > 0, rounded up as ceil would, without its call; a
// deadline beyond any run is as good as a hundred years.
uint64_t MsRoundedUp(double seconds) {
  double ms = seconds * 1000;
  constexpr double kFarMs = 3.2e12;
  if (!(ms < kFarMs)) return uint64_t(kFarMs);
  uint64_t whole = uint64_t(ms);
  return whole + (double(whole) < ms ? 1 : 0);
}

void WakeBy(State& s, double seconds, uint64_t nowMs) {
  WakeAtMs(s, seconds > 0 ? nowMs + MsRoundedUp(seconds) : nowMs, nowMs);
}

}  // namespace

void WakeAtMs(uint64_t monotonicMs) {
  State& s = TheInterrupts();
  if (s.wakeAtMs == kNever) {
    s.wakeAtMs = monotonicMs;
    return;
  }
  WakeAtMs(s, monotonicMs, MainLineClock().monotonicMs);
}

void WakeBy(double seconds) {
  WakeBy(TheInterrupts(), seconds, MainLineClock().monotonicMs);
}

void WakeAtSecond(double secondsSinceMidnight) {
  ClockReading now = MainLineClock();
  double ahead = secondsSinceMidnight - now.steadySeconds;
  if (ahead <= -kHalfDay) ahead += kDay;
  if (ahead > kHalfDay) ahead -= kDay;
  WakeBy(TheInterrupts(), ahead, now.monotonicMs);
}

void WakeForTick() {
  WakeAtMs(CurrentClock().MonotonicMs() + uint64_t(MsUntilNextTick()));
}

void ForgetWakeDeadlines() {
  TheInterrupts().wakeAtMs = kNever;
  TheInterrupts().deadlinePassed = false;
}

void ResetInterrupts() {
  TheInterrupts().Reset();
}

uint64_t IdleWaits() {
  return TheInterrupts().idleWaits;
}

}  // namespace pc
