// The serial line under load and at rest, over a socket handed to the door as a BBS would
// (VOXA_COM1=fd:N): output throughput against plain writes, CPU of an idle key wait, and the
// time from a byte on the line to RemoteKey returning it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/open_line.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "drivers/serial/com.h"
#include "platform/lines/line_config.h"
#include "platform/machine/clock.h"
#include "platform/machine/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// A remote caller on port 1 at 115200, its far end in `caller`.
class RemoteDoor {
 public:
  RemoteDoor() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv_);
    setenv("VOXA_COM1", ("fd:" + std::to_string(sv_[1])).c_str(), 1);
    pc::ResetWorld();
    pc::UseSystemClock();
    door.baudRate = 115200;
    door.comPort = 1;
    door.dataBits = 8;
    OpenCommPort("", "");
  }
  ~RemoteDoor() {
    int16_t err = 0;
    ComClose(1, err);
    ComReset();
    pc::RemoveSerialHardware();
    unsetenv("VOXA_COM1");
    close(sv_[0]);
    close(sv_[1]);
  }
  int Caller() const { return sv_[0]; }
  int DoorSide() const { return sv_[1]; }

 private:
  int sv_[2] = {-1, -1};
};

// Reads and throws away everything that arrives until stopped.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Drain() {
    stop_ = true;
    thread_.join();
  }
  uint64_t Bytes() const { return bytes_; }

 private:
  void Run() {
    char buf[65536];
    while (!stop_) {
      struct pollfd p {
        fd_, POLLIN, 0
      };
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      bytes_ += uint64_t(n);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0};
  std::thread thread_;
};

const std::string& Block() {
  static const std::string block = [] {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += char(' ' + i % 90);
    return s;
  }();
  return block;
}

void BM_SendToCaller(benchmark::State& state) {
  RemoteDoor remote;
  Drain drain(remote.Caller());
  for (auto _ : state) SendToCaller(Block());
  WaitOutputDrained();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Block().size()));
}
BENCHMARK(BM_SendToCaller)->UseRealTime();

void BM_WriteStraightToTheLine(benchmark::State& state) {
  RemoteDoor remote;
  Drain drain(remote.Caller());
  for (auto _ : state) {
    size_t at = 0;
    while (at < Block().size()) {
      ssize_t n = write(remote.DoorSide(), Block().data() + at, Block().size() - at);
      if (n > 0) at += size_t(n);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Block().size()));
}
BENCHMARK(BM_WriteStraightToTheLine)->UseRealTime();

double CpuSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The door waiting for a key that does not come, as DoorInput's loop polls for it.
void BM_IdleKeyWait10s(benchmark::State& state) {
  RemoteDoor remote;
  for (auto _ : state) {
    double cpu0 = CpuSeconds();
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) benchmark::DoNotOptimize(RemoteKey());
    state.counters["cpu_percent_of_one_core"] = (CpuSeconds() - cpu0) / 10.0 * 100.0;
  }
}
BENCHMARK(BM_IdleKeyWait10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A caller's key arriving after the door has gone idle, until RemoteKey hands it over.
void BM_KeyLatency(benchmark::State& state) {
  RemoteDoor remote;
  std::vector<double> samples;
  for (auto _ : state) {
    std::atomic<int64_t> sentAt{0};
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));  // long enough to idle
      sentAt = Clock::now().time_since_epoch().count();
      ssize_t n = write(remote.Caller(), "k", 1);
      (void)n;
    });
    std::string key;
    while ((key = RemoteKey()).empty()) {
    }
    auto got = Clock::now().time_since_epoch().count();
    caller.join();
    double seconds = double(got - sentAt) * Clock::period::num / Clock::period::den;
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["max_us"] = samples.back();
}
BENCHMARK(BM_KeyLatency)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
