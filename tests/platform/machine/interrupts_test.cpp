#include "platform/machine/interrupts.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/devices/memory.h"
#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/devices/timer.h"
#include "platform/devices/uart.h"
#include "platform/lines/line_fd.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "tests/platform/platform_fixture.h"
#include "tests/support/platform/wake_log.h"

namespace {

class InterruptsTest : public PlatformTest {};

// An interrupt controller reduced to a queue of pending vectors, served in order.
struct FakeSource : pc::InterruptSource {
  std::vector<int> pending;
  int Acknowledge() override {
    if (pending.empty()) return -1;
    int v = pending.front();
    pending.erase(pending.begin());
    return v;
  }
};

struct Log {
  std::vector<int> ran;
  std::vector<bool> ifDuring;
};

template <int N>
void Handler(void* ctx, pc::Regs&) {
  auto* log = static_cast<Log*>(ctx);
  log->ran.push_back(N);
  log->ifDuring.push_back(pc::InterruptsEnabled());
}

TEST_F(InterruptsTest, DeliversPendingRequestsInOrderOnlyWhileIfIsSet) {
  Log log;
  FakeSource source;
  pc::SetInterruptSource(&source);
  pc::SetVector(0x0C, {&Handler<0x0C>, &log});
  pc::SetVector(0x0B, {&Handler<0x0B>, &log});
  pc::SetVector(0x08, {&Handler<0x08>, &log});

  pc::disable();
  source.pending = {0x0B, 0x0C, 0x08};
  pc::SafePoint();
  pc::inb(0x3F8);
  EXPECT_TRUE(log.ran.empty()) << "delivered with IF clear";

  pc::enable();  // a safe point: everything pending runs back to back
  EXPECT_EQ(log.ran, (std::vector<int>{0x0B, 0x0C, 0x08}));
  EXPECT_EQ(log.ifDuring, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(pc::InterruptsEnabled());

  source.pending = {0x0C};
  pc::SafePoint();
  EXPECT_EQ(log.ran.back(), 0x0C);
  pc::SetInterruptSource(nullptr);
}

TEST_F(InterruptsTest, CallVectorRunsTheHandlerWithIfClearAndRestoresIt) {
  Log log;
  pc::SetVector(0x60, {&Handler<0x60>, &log});
  pc::CallVector(0x60);
  pc::disable();
  pc::CallVector(0x60);
  EXPECT_EQ(log.ifDuring, (std::vector<bool>{false, false}));
  EXPECT_FALSE(pc::InterruptsEnabled());  // restored to what it was, not set
  pc::enable();
  pc::CallVector(0x61);  // empty vector: an IRET
  EXPECT_EQ(pc::GetVector(0x61), pc::Vector{});
  EXPECT_TRUE(pc::GetVector(pc::kVecDosFunction));  // DOS is there from power-on
}

TEST_F(InterruptsTest, AHandlerThatHoldsIfClearIsNotInterruptedBySafePoints) {
  Log log;
  FakeSource source;
  pc::SetInterruptSource(&source);
  struct Ctx {
    FakeSource* source;
    Log* log;
  } ctx{&source, &log};
  pc::SetVector(0x0C, {[](void* c, pc::Regs&) {
                         auto* x = static_cast<Ctx*>(c);
                         x->source->pending.push_back(0x0B);  // raised during the handler
                         pc::inb(0x3FD);                      // a safe point inside it
                         x->log->ran.push_back(0x0C);
                       },
                       &ctx});
  pc::SetVector(0x0B, {&Handler<0x0B>, &log});
  source.pending = {0x0C};
  pc::SafePoint();
  EXPECT_EQ(log.ran, (std::vector<int>{0x0C, 0x0B}));  // after the first returned
  pc::SetInterruptSource(nullptr);
}

// A port access inside a handler is a safe point only while the handler has set IF again; the
// look it takes follows every change of IF and of the handlers' depth.
TEST_F(InterruptsTest, AHandlerTakesRequestsAtItsSafePointsOnlyWhileItHasSetIfAgain) {
  Log log;
  FakeSource source;
  pc::SetInterruptSource(&source);
  struct Ctx {
    FakeSource* source;
    Log* log;
  } ctx{&source, &log};
  pc::SetVector(0x0C, {[](void* c, pc::Regs&) {
                         auto* x = static_cast<Ctx*>(c);
                         x->source->pending.push_back(0x0B);
                         pc::inb(0x3FD);  // IF clear: held
                         x->log->ran.push_back(1);
                         pc::enable();  // taken here
                         x->source->pending.push_back(0x0A);
                         pc::inb(0x3FD);  // IF set: taken here
                         x->log->ran.push_back(2);
                         pc::disable();
                         x->source->pending.push_back(0x0D);
                         pc::CallVector(0x0E);  // a nested handler returns with IF clear
                         pc::inb(0x3FD);        // held
                         x->log->ran.push_back(3);
                       },
                       &ctx});
  pc::SetVector(0x0B, {&Handler<0x0B>, &log});
  pc::SetVector(0x0A, {&Handler<0x0A>, &log});
  pc::SetVector(0x0D, {&Handler<0x0D>, &log});
  pc::SetVector(0x0E, {&Handler<0x0E>, &log});
  source.pending = {0x0C};
  pc::SafePoint();
  EXPECT_EQ(log.ran, (std::vector<int>{1, 0x0B, 0x0A, 2, 0x0E, 3, 0x0D}));
  EXPECT_TRUE(pc::InterruptsEnabled());
  pc::SetInterruptSource(nullptr);
}

TEST_F(InterruptsTest, IdleWaitsUnderTheManualClockAdvanceTimeInsteadOfBlocking) {
  // A door waiting five minutes for a key that never comes.
  double start = pc::ClockSeconds();
  long rounds = 0;
  while (pc::ClockSeconds() - start < 300 && !pc::BiosKeyAvailable()) ++rounds;
  EXPECT_GE(pc::ClockSeconds() - start, 300);
  EXPECT_LT(pc::ClockSeconds() - start, 300.1);  // one tick at a time
  EXPECT_GT(pc::IdleWaits(), 5000u);
  EXPECT_GT(rounds, 5000);
}

TEST_F(InterruptsTest, ActivityHoldsTheManualClockStill) {
  uint64_t before = clock_->MonotonicMs();
  for (int i = 0; i < 5000; ++i) {
    pc::NoteActivity();
    pc::SafePoint();
  }
  EXPECT_EQ(clock_->MonotonicMs(), before);
  EXPECT_EQ(pc::IdleWaits(), 0u);
}

// A prompt's loop passes a few safe points a round. It goes idle at the first safe point after
// one whole round that moved nothing, not a run of safe points later; a round with news
// (here a key) keeps it awake.
TEST_F(InterruptsTest, APollingLoopGoesIdleAfterOneQuietRound) {
  // The first idle check takes in the screen as it is.
  while (pc::IdleWaits() == 0) pc::SafePoint();
  const uint64_t settled = pc::IdleWaits();
  constexpr int kSafePointsPerRound = 3;
  pc::PollingRounds rounds;
  int safePoints = 0;
  auto round = [&](bool news) {
    rounds.Next();
    if (news) pc::NoteActivity();
    for (int i = 0; i < kSafePointsPerRound && pc::IdleWaits() == settled; ++i, ++safePoints)
      pc::SafePoint();
  };
  round(false);  // the first round only sets the mark
  round(true);
  round(false);
  EXPECT_EQ(pc::IdleWaits(), settled);
  EXPECT_EQ(safePoints, 3 * kSafePointsPerRound);
  round(false);  // the last round moved nothing: the first safe point of this one blocks
  EXPECT_EQ(pc::IdleWaits(), settled + 1);
  EXPECT_EQ(safePoints, 3 * kSafePointsPerRound + 1);
}

// A write to text memory keeps a polling loop awake for the round after it, and only that
// one: a window's draw is news and has its round from that; a cell stored straight, which is
// no news, is found by the idle check, which then does not block.
TEST_F(InterruptsTest, AScreenWriteKeepsAPollingLoopAwakeForOneRoundOnly) {
  while (pc::IdleWaits() == 0) pc::SafePoint();
  for (bool asNews : {true, false}) {
    SCOPED_TRACE(asNews ? "drawn as news" : "stored straight");
    pc::PollingRounds rounds;
    const uint64_t waits = pc::IdleWaits();
    int round = 0;
    for (; round < 6 && pc::IdleWaits() == waits; ++round) {
      rounds.Next();
      if (round == 0) {
        pc::PokeByte(pc::kVideoSegColour, 0, uint8_t(pc::PeekByte(pc::kVideoSegColour, 0) + 1));
        if (asNews) pc::NoteMainLineNews();
      }
      for (int i = 0; i < 3 && pc::IdleWaits() == waits; ++i) pc::SafePoint();
    }
    EXPECT_EQ(pc::IdleWaits(), waits + 1);
    EXPECT_EQ(round, 3);  // the write's round, the one after it, and the first look of the next
  }
}

TEST_F(InterruptsTest, ReadingFilesIsWorkAndDoesNotMoveTheManualClock) {
  TempDir dir;
  dir.Write("voxaidx.idx", std::string(7 * 4000, 'x'));
  pc::DosFile index(dir / "VOXAIDX.IDX", pc::DosFile::Mode::Binary);
  uint64_t before = clock_->MonotonicMs();
  while (index.ReadBytes(7).size() == 7) {
  }
  EXPECT_EQ(clock_->MonotonicMs(), before);
}

// A pump on a pipe: the idle rule must sleep in poll() and wake when the pipe is written.
struct PipePump : pc::Pump {
  int fd;
  bool got = false;
  explicit PipePump(int f) : fd(f) {}
  bool Service() override {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    got = read(fd, &c, 1) == 1;
    if (got) pc::NoteActivity();
    return got;
  }
  int PollFds(pollfd* fds, int max) override {
    if (max < 1) return 0;
    fds[0] = pollfd{fd, POLLIN, 0};
    return 1;
  }
};

TEST_F(InterruptsTest, IdleMainLineSleepsInPollUntilADescriptorIsReady) {
  pc::UseSystemClock();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  PipePump pump(p[0]);
  pc::AddPump(&pump);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(write(p[1], "k", 1), 1);
  });
  while (!pump.got) pc::SafePoint();
  writer.join();
  pc::RemovePump(&pump);
  close(p[0]);
  close(p[1]);
  // Nothing needed a tick: asleep until the pipe was written.
  EXPECT_GE(pc::IdleWaits(), 1u);
  EXPECT_LE(pc::IdleWaits(), 2u);
}

// A pump that reads its descriptor only when the idle rule's wait reported news on it, and
// keeps what each wait reported.
struct ReportedPump : pc::Pump {
  int fd;
  short events;
  std::vector<short> reported;
  bool got = false;
  explicit ReportedPump(int f, short e = POLLIN) : fd(f), events(e) {}
  bool Service() override { return false; }
  int PollFds(pollfd* fds, int max) override {
    if (max < 1) return 0;
    fds[0] = pollfd{fd, events, 0};
    return 1;
  }
  void PollResult(const pollfd* fds, int count) override {
    ASSERT_EQ(count, 1);
    reported.push_back(fds[0].revents);
    char c;
    if ((fds[0].revents & POLLIN) && read(fd, &c, 1) == 1) {
      got = true;
      pc::NoteActivity();
    }
  }
};

// Safe points until the idle rule has waited once more.
void WaitOnce() {
  uint64_t waits = pc::IdleWaits();
  while (pc::IdleWaits() == waits) pc::SafePoint();
}

TEST_F(InterruptsTest, ADescriptorNumberUsedAgainIsWatchedAndNotTheOneItWas) {
  pc::UseSystemClock();
  int first[2], second[2];
  ASSERT_EQ(pipe2(first, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(second, O_NONBLOCK), 0);
  ReportedPump pump(first[0]);
  pc::AddPump(&pump);
  pc::WakeBy(0.01);
  WaitOnce();  // the first pipe is registered now

  // The number now names the second pipe; the first lives on elsewhere and has news.
  int keep = dup(first[0]);
  ASSERT_GE(keep, 0);
  ASSERT_EQ(dup2(second[0], first[0]), first[0]);
  close(second[0]);
  pc::DescriptorsChanged();
  ASSERT_EQ(write(first[1], "a", 1), 1);
  pump.reported.clear();
  pc::WakeBy(0.05);
  WaitOnce();
  EXPECT_EQ(pump.reported, std::vector<short>{0}) << "the old pipe's news woke the wait";
  EXPECT_FALSE(pump.got);

  ASSERT_EQ(write(second[1], "b", 1), 1);
  for (int i = 0; i < 100 && !pump.got; ++i) {
    pc::WakeBy(0.05);
    WaitOnce();
  }
  EXPECT_TRUE(pump.got);
  pc::RemovePump(&pump);
  for (int fd : {first[0], first[1], second[1], keep}) close(fd);
}

// The console socket watches its client for the hang-up while the console reads keys from it.
TEST_F(InterruptsTest, TwoPumpsOnOneDescriptorEachSeeWhatPollShowsThem) {
  pc::UseSystemClock();
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  ReportedPump keys(p[0]), hangUp(p[0], POLLRDHUP);
  pc::AddPump(&keys);
  pc::AddPump(&hangUp);
  ASSERT_EQ(write(p[1], "k", 1), 1);
  pc::WakeBy(5);
  WaitOnce();
  EXPECT_TRUE(keys.got);
  EXPECT_EQ(hangUp.reported, std::vector<short>{0});
  close(p[1]);
  keys.reported.clear();
  hangUp.reported.clear();
  pc::WakeBy(5);
  WaitOnce();
  ASSERT_EQ(keys.reported.size(), 1u);
  ASSERT_EQ(hangUp.reported.size(), 1u);
  EXPECT_EQ(keys.reported[0] & POLLHUP, POLLHUP);
  EXPECT_EQ(hangUp.reported[0] & POLLHUP, POLLHUP);
  pc::RemovePump(&keys);
  pc::RemovePump(&hangUp);
  close(p[0]);
}

// The kernel's set takes no plain file (a caller's input redirected from one): the wait still
// finds it ready, as poll() has it.
TEST_F(InterruptsTest, APlainFileAmongTheDescriptorsIsReadyAtOnce) {
  pc::UseSystemClock();
  TempDir dir;
  dir.Write("keys", "k");
  int file = open((dir / "keys").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ReportedPump pump(file);
  pc::AddPump(&pump);
  pc::WakeBy(30);
  WaitOnce();
  EXPECT_TRUE(pump.got);
  pc::RemovePump(&pump);
  close(file);
}

// Real time passes without a safe point.
void Spend(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
  }
}

TEST_F(InterruptsTest, OneLookAtTheSystemClockServesAStretchInWhichNothingMoved) {
  pc::UseSystemClock();
  pc::PollingRounds rounds;
  rounds.Next();
  uint64_t look = pc::MainLineClock().monotonicMs;
  Spend(3);
  EXPECT_EQ(pc::MainLineClock().monotonicMs, look);
  EXPECT_EQ(pc::ClockSeconds(), pc::MainLineClock().steadySeconds);

  // What ends the stretch: news, the next round, a wait, a child program run to its end.
  const std::vector<std::pair<const char*, std::function<void()>>> ends = {
      {"news", [] { pc::NoteActivity(); }},
      {"next round", [&] { rounds.Next(); }},
      {"wait",
       [] {
         pc::WakeBy(0.001);
         WaitOnce();
       }},
      {"child", [] { pc::ClockMayHaveMoved(); }},
  };
  for (const auto& [what, end] : ends) {
    look = pc::MainLineClock().monotonicMs;
    Spend(3);
    end();
    EXPECT_GT(pc::MainLineClock().monotonicMs, look) << what;
  }
}

TEST_F(InterruptsTest, TheManualClockIsReadAfreshInsideAStretch) {
  pc::PollingRounds rounds;
  rounds.Next();
  uint64_t before = pc::MainLineClock().monotonicMs;
  clock_->AdvanceMs(250);
  EXPECT_EQ(pc::MainLineClock().monotonicMs, before + 250);
}

TEST_F(InterruptsTest, TheManualClockMovesStraightToTheEarliestDeadline) {
  WakeLog log;
  int64_t start = int64_t(clock_->MonotonicMs());
  // Two waits at once, as a key wait beside a blink phase: the earlier one wakes first, the
  // later one still holds after it.
  while (int64_t(clock_->MonotonicMs()) < start + 2500) {
    pc::WakeAtMs(uint64_t(start + 2500));
    if (int64_t(clock_->MonotonicMs()) < start + 700) pc::WakeAtMs(uint64_t(start + 700));
    pc::SafePoint();
  }
  EXPECT_EQ(log.WakesAfter(start), (std::vector<int64_t>{700, 2500}));
}

// A wait of a fraction of a millisecond still sleeps to the next whole one, never short of it.
TEST_F(InterruptsTest, AWaitFromNowEndsAtTheWholeMillisecondAtOrAfterIt) {
  const struct {
    double seconds;
    int64_t ms;
  } cases[] = {{0.0001, 1}, {0.001, 1}, {0.0015, 2}, {0.25, 250}, {1.0005, 1001}, {90, 90000}};
  for (const auto& c : cases) {
    WakeLog log;
    int64_t start = int64_t(clock_->MonotonicMs());
    pc::WakeBy(c.seconds);
    while (int64_t(clock_->MonotonicMs()) == start) pc::SafePoint();
    EXPECT_EQ(log.WakesAfter(start), (std::vector<int64_t>{c.ms})) << c.seconds;
  }
}

TEST_F(InterruptsTest, WorkInsideTheRoundKeepsTheClockStill) {
  // A wait whose round does work (a shuffle step) is not idle, however long it polls.
  uint64_t before = clock_->MonotonicMs();
  pc::WakeBy(1);
  for (int i = 0; i < 10000; ++i) {
    pc::NoteActivity();
    pc::SafePoint();
  }
  EXPECT_EQ(clock_->MonotonicMs(), before);
}

// The BIOS tick handler on a timer that follows the clock; a user tick handler that wants the
// next few ticks and then none.
struct TickWanter {
  int wanted = 0, seen = 0;
  static void Tick(void* ctx, pc::Regs&) {
    auto* self = static_cast<TickWanter*>(ctx);
    if (++self->seen < self->wanted) pc::WakeForTick();
  }
};

uint32_t BiosTicks() {
  return uint32_t(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaTickCount)) |
         uint32_t(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaTickCount + 2)) << 16;
}

TEST_F(InterruptsTest, TicksWakeOnlyWhileAHandlerAsksAndAreAllDeliveredLater) {
  pc::Pic pic;
  pc::Timer timer(&pic);
  pc::SetInterruptSource(&pic);
  TickWanter wanter{4, 0};
  pc::SetVector(pc::kVecUserTick, {&TickWanter::Tick, &wanter});
  WakeLog log;
  int64_t start = int64_t(clock_->MonotonicMs());
  uint32_t ticksBefore = BiosTicks();
  uint64_t countBefore = pc::TickCount();
  pc::WakeForTick();
  while (int64_t(clock_->MonotonicMs()) < start + 10000) {
    pc::WakeAtMs(uint64_t(start + 10000));
    pc::SafePoint();
  }
  // One wake at each of the ticks asked for (54.9 ms apart), then straight to the deadline.
  std::vector<int64_t> wakes = log.WakesAfter(start);
  ASSERT_EQ(wakes.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(wakes[i]), 54.925 * double(i + 1), 1.0) << i;
  EXPECT_EQ(wakes[4], 10000);
  // The ticks slept through all reach the handlers before the door sleeps again.
  uint64_t waits = pc::IdleWaits();
  while (BiosTicks() - ticksBefore < pc::TickCount() - countBefore) pc::SafePoint();
  EXPECT_EQ(pc::IdleWaits(), waits);
  EXPECT_EQ(BiosTicks() - ticksBefore, 182u);
  pc::SetInterruptSource(nullptr);
}

// A pump that notes when it was serviced; it waits for news or is serviced at every safe point.
struct CountingPump : pc::Pump {
  bool waitsForNews;
  int services = 0;
  uint64_t lastWait = ~uint64_t{0};  // the idle rule's count of waits at its last service
  bool newsNext = false;             // its next service moves something
  explicit CountingPump(bool news) : waitsForNews(news) {}
  bool Service() override {
    ++services;
    lastWait = pc::IdleWaits();
    if (std::exchange(newsNext, false)) pc::NoteActivity();
    return false;
  }
  int PollFds(pollfd*, int) override { return 0; }
  bool WaitsForNews() const override { return waitsForNews; }
};

// The main line busy with work of its own that no pump waits for: it never goes idle.
void BusySafePoint() {
  pc::NoteMainLineNews();
  pc::SafePoint();
}

TEST_F(InterruptsTest, APumpThatWaitsForNewsIsServicedAfterNewsAndEveryFewSafePointsBesides) {
  CountingPump news(true), every(false);
  pc::AddPump(&news);
  pc::AddPump(&every);
  BusySafePoint();  // the first safe point after a pump came services them all
  ASSERT_EQ(news.services, 1);
  // Nothing moved for the pumps: passed over, and serviced again a few safe points on (its own
  // looks while the main line is busy count on that).
  int passed = 0;
  while (news.services == 1 && passed < 100) {
    BusySafePoint();
    ++passed;
  }
  EXPECT_EQ(news.services, 2);
  EXPECT_GE(passed, 4);
  EXPECT_LE(passed, 16);
  EXPECT_EQ(every.services, 1 + passed);
  // News from the main line, and from a pump's service (a UART passing a byte to its line),
  // whether that service was of every pump or of those serviced at every safe point.
  pc::NoteActivity();
  BusySafePoint();
  EXPECT_EQ(news.services, 3);
  for (bool all : {false, true}) {
    every.newsNext = true;
    if (all) pc::NoteActivity();
    BusySafePoint();
    int before = news.services;
    BusySafePoint();
    EXPECT_EQ(news.services, before + 1) << all;
  }
  EXPECT_EQ(pc::IdleWaits(), 0u);
  pc::RemovePump(&news);
  pc::RemovePump(&every);
}

// The key that woke the door goes to the model at once; the tick owed and the console's looks
// come at the next news (the key's echo), and a wake at a deadline services everything.
TEST_F(InterruptsTest, AWakeThatBroughtBytesServicesThePumpsThatWaitForNewsAtTheNextNews) {
  pc::UseSystemClock();
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  ReportedPump line(p[0]);
  CountingPump tick(true), uart(false);
  pc::AddPump(&line);
  pc::AddPump(&tick);
  pc::AddPump(&uart);
  pc::WakeBy(0.01);
  WaitOnce();
  EXPECT_EQ(tick.lastWait, pc::IdleWaits());
  EXPECT_EQ(uart.lastWait, pc::IdleWaits());

  ASSERT_EQ(write(p[1], "k", 1), 1);
  pc::WakeBy(5);
  WaitOnce();
  EXPECT_TRUE(line.got);
  EXPECT_EQ(uart.lastWait, pc::IdleWaits());
  EXPECT_LT(tick.lastWait, pc::IdleWaits());
  pc::NoteActivity();
  pc::SafePoint();
  EXPECT_EQ(tick.lastWait, pc::IdleWaits());
  for (pc::Pump* pump : std::initializer_list<pc::Pump*>{&line, &tick, &uart}) pc::RemovePump(pump);
  close(p[0]);
  close(p[1]);
}

// What the pumps that wait for news have to do while the main line is busy and nothing moves
// for them still happens, without an idle wait: a tick that falls due is delivered.
TEST_F(InterruptsTest, ATickDueWhileTheMainLineIsBusyIsDelivered) {
  pc::Pic pic;
  pc::Timer timer(&pic);
  pc::SetInterruptSource(&pic);
  BusySafePoint();
  uint32_t before = BiosTicks();
  clock_->AdvanceMs(60);
  for (int i = 0; i < 1000 && BiosTicks() == before; ++i) BusySafePoint();
  EXPECT_EQ(BiosTicks(), before + 1);
  EXPECT_EQ(pc::IdleWaits(), 0u);
  pc::SetInterruptSource(nullptr);
}

// A byte arriving on a descriptor line reaches the UART, and the byte sent back leaves on the
// descriptor, while the main line is busy and never waits.
TEST_F(InterruptsTest, ABusyMainLineStillTakesInAByteAndSendsOneOut) {
  pc::UseSystemClock();
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  constexpr uint16_t kBase = 0x3F8;
  {
    pc::FdLine line(s[0], s[0]);
    pc::Uart uart(kBase, 4, nullptr, &line);
    pc::outb(kBase + uint16_t(pc::UartReg::ModemControl), pc::kMcrDtr | pc::kMcrRts);
    ASSERT_EQ(write(s[1], "k", 1), 1);
    bool ready = false;
    for (long i = 0; i < 50000000 && !ready; ++i) {
      pc::NoteMainLineNews();
      ready = pc::inb(kBase + uint16_t(pc::UartReg::LineStatus)) & pc::kLsrDataReady;
    }
    ASSERT_TRUE(ready);
    uint8_t key = pc::inb(kBase + uint16_t(pc::UartReg::Data));
    EXPECT_EQ(key, 'k');
    pc::outb(kBase + uint16_t(pc::UartReg::Data), key);
    char echo = 0;
    for (long i = 0; i < 50000000 && recv(s[1], &echo, 1, MSG_DONTWAIT) != 1; ++i) BusySafePoint();
    EXPECT_EQ(echo, 'k');
    EXPECT_EQ(pc::IdleWaits(), 0u);
  }
  close(s[0]);
  close(s[1]);
}

}  // namespace
