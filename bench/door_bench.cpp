// The real door as a BBS starts it (build/voxa in a copy of samples/, the caller on a
// pseudo-terminal, the console socket beside the drop file), each figure beside its floor
// measured in the same run: the same wait done by a bare poll() loop, the same echo done by
// `cat`, the same bytes written straight to a pseudo-terminal. These machines are noisy: read
// the ratios, not the absolute figures.
//
//   build/bench_door_bench                      everything (about three minutes)
//   build/bench_door_bench --benchmark_filter=Idle
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kPause[] = "Press [ANY KEY] to continue:";
const char kMenu[] = "Choose an Option";
const char kAdOptions[] = "J)oin Voxa900, H)elp, M)ark/unmark, ";
const char kEndOfList[] = "No More Entries, ";
const char kF10[] = "\x1b[21~";
constexpr auto kIdleTime = std::chrono::seconds(10);

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string BuildDir() {
  const char* dir = std::getenv("VOXA_BUILD_DIR");
  return dir && *dir ? dir : VOXA_BENCH_BUILD_DIR;
}

// What a process has used so far, over all its threads: CPU from the scheduler's own
// accounting (exact to the nanosecond, unlike the tick-sampled times of /proc/PID/stat) and
// the times it went to sleep and was woken again.
struct Usage {
  double cpuSeconds = 0;
  double wakeups = 0;
  Usage& operator+=(const Usage& u) {
    cpuSeconds += u.cpuSeconds;
    wakeups += u.wakeups;
    return *this;
  }
  Usage operator-(const Usage& u) const { return {cpuSeconds - u.cpuSeconds, wakeups - u.wakeups}; }
};

Usage UsageOf(pid_t pid) {
  Usage u;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return u;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string task = tasks + "/" + e->d_name;
    std::ifstream sched(task + "/schedstat");
    double ns = 0;
    if (sched >> ns) u.cpuSeconds += ns / 1e9;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        u.wakeups += std::strtod(line.c_str() + 24, nullptr);
    }
  }
  closedir(dir);
  return u;
}

Usage UsageOf(const std::vector<pid_t>& pids) {
  Usage all;
  for (pid_t p : pids) all += UsageOf(p);
  return all;
}

// Private_Dirty of /proc/PID/smaps_rollup in KiB: the pages only this process holds.
double PrivateKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0) return std::strtod(line.c_str() + 14, nullptr);
  }
  return 0;
}

void MakeRaw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

// Reads whatever arrives on fds (throwing it away) until `until`.
void DrainUntil(const std::vector<int>& fds, Clock::time_point until) {
  std::vector<pollfd> p;
  for (int fd : fds) p.push_back({fd, POLLIN, 0});
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    for (pollfd& q : p) q.revents = 0;
    if (poll(p.data(), p.size(), int(left.count())) <= 0) continue;
    for (pollfd& q : p) {
      if (q.revents & POLLIN) {
        ssize_t n = read(q.fd, buf, sizeof buf);
        (void)n;
      } else if (q.revents & (POLLHUP | POLLERR)) {
        q.fd = -1;
      }
    }
  }
}

// A child process on the slave side of a pseudo-terminal of its own.
class Floor {
 public:
  // argv[0] is exec'd with the pty as standard input and output; an empty argv runs `loop`
  // in the forked child instead.
  Floor(const std::vector<std::string>& argv, std::function<void(int)> loop = nullptr) {
    MakeRaw(pty_.Slave());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setsid();
      dup2(pty_.Slave(), 0);
      dup2(pty_.Slave(), 1);
      close(pty_.Master());
      if (loop) {
        loop(0);
        _exit(0);
      }
      std::vector<char*> args;
      std::vector<std::string> copies(argv);
      for (std::string& a : copies) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    fcntl(pty_.Master(), F_SETFL, fcntl(pty_.Master(), F_GETFL) | O_NONBLOCK);
  }
  ~Floor() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;
  pid_t Pid() const { return pid_; }
  int Master() const { return pty_.Master(); }

 private:
  test::Pty pty_;
  pid_t pid_ = -1;
};

// The floor of a wait: a loop that only poll()s its terminal, as a door that costs nothing
// while the caller thinks would. Exec'd afresh so that its memory is its own.
std::string SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : "";
}
constexpr char kPollFloorArg[] = "--poll-floor";

int RunPollFloor() {
  char buf[256];
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, -1) > 0 && read(0, buf, sizeof buf) <= 0) return 0;
  }
}

// Ads of our own: one plain ad in area code 555, one call-thru ad in 556.
const char kAds[] =
    "WSMNY555 11111AFirst of two, likes jazz.\r\n"
    "WSMNY556T22222BSecond of two, takes calls at home.\r\n";

void UseOwnAds(DoorRunner& door) {
  door.WriteFile("voxatxt.srt", kAds);
  std::string command = "'" + BuildDir() + "/voxaidx' '" + door.Dir() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("voxaidx failed");
}

void Expect(DoorRunner& door, const std::string& text) {
  if (!door.WaitForSent(text, 1, 30))
    throw std::runtime_error("the door never showed \"" + text + "\":\n" + door.ScreenText());
}

void StartCaller(DoorRunner& door) {
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.UseDropFile("DOOR.SYS");
  door.Start({"DOOR.CFG"});
}

void ToMenu(DoorRunner& door) {
  Expect(door, kPause);
  door.Type(" ");
  Expect(door, kMenu);
  door.WaitForQuiet();
}

// Menu answer Enter starts a search; the ad screen drops keys typed while it draws.
void SearchAreaCode(DoorRunner& door, const std::string& areaCode) {
  door.Type("\r");
  Expect(door, "Choose a Category");
  door.Type("1\r");
  Expect(door, "Choose an Area Code [Enter=Any]");
  door.Type(areaCode + "\r");
  Expect(door, kAdOptions);
  door.WaitForQuiet();
}

// voxasysop on a pseudo-terminal of its own, attached to the door's console socket.
class Sysop {
 public:
  explicit Sysop(const std::string& socket) {
    MakeRaw(pty_.Slave());
    std::string client = BuildDir() + "/voxasysop";
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(pty_.Slave(), 0);
      dup2(pty_.Slave(), 1);
      dup2(pty_.Slave(), 2);
      close(pty_.Master());
      execl(client.c_str(), client.c_str(), socket.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Sysop() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Sysop(const Sysop&) = delete;
  Sysop& operator=(const Sysop&) = delete;
  int Master() const { return pty_.Master(); }
  pid_t Pid() const { return pid_; }
  void Type(const std::string& keys) { pty_.Type(keys); }
  // Reads the client's screen output until it holds text.
  bool WaitFor(const std::string& text, double seconds) {
    auto until = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (seen_.find(text) == std::string::npos) {
      if (Clock::now() > until) return false;
      seen_ += pty_.Drain(20);
    }
    return true;
  }

 private:
  test::Pty pty_;
  pid_t pid_ = -1;
  std::string seen_;
};

// Door and floor side by side over the same ten seconds.
// A sysop's client, when there is one, is measured apart from the door.
void MeasureIdle(benchmark::State& state, DoorRunner& door, int clientFd = -1, pid_t client = -1) {
  Floor floor({SelfPath(), kPollFloorArg});
  usleep(100000);  // the floor settles into its poll
  Usage d0 = UsageOf(door.Pid()), f0 = UsageOf(floor.Pid()), c0 = UsageOf(client);
  auto start = Clock::now();
  std::vector<int> fds{door.CallerFd(), floor.Master()};
  if (clientFd >= 0) fds.push_back(clientFd);
  DrainUntil(fds, start + kIdleTime);
  double seconds = Seconds(Clock::now() - start);
  Usage d = UsageOf(door.Pid()) - d0, f = UsageOf(floor.Pid()) - f0, c = UsageOf(client) - c0;
  state.SetIterationTime(seconds);
  state.counters["door_cpu_%"] = d.cpuSeconds / seconds * 100;
  state.counters["floor_cpu_%"] = f.cpuSeconds / seconds * 100;
  state.counters["door_wake/s"] = d.wakeups / seconds;
  state.counters["floor_wake/s"] = f.wakeups / seconds;
  if (client > 0) {
    state.counters["client_cpu_%"] = c.cpuSeconds / seconds * 100;
    state.counters["client_wake/s"] = c.wakeups / seconds;
  }
}

// Where the door waits for the caller's next key.
enum class Place { MenuPrompt, PlainAd, CallThruAd, EndOfList };

void BM_Idle(benchmark::State& state, Place place) {
  for (auto _ : state) {
    DoorRunner door;
    if (place != Place::MenuPrompt) UseOwnAds(door);
    StartCaller(door);
    ToMenu(door);
    if (place != Place::MenuPrompt)
      SearchAreaCode(door, place == Place::CallThruAd ? "556" : "555");
    if (place == Place::EndOfList) {
      door.Type("N");
      Expect(door, kEndOfList);
      door.WaitForQuiet();
    }
    MeasureIdle(state, door);
  }
}

// A chat the sysop started from voxasysop; both wait for the other to type.
void BM_IdleChat(benchmark::State& state) {
  for (auto _ : state) {
    DoorRunner door;
    std::string socket = door.Dir() + "/console.sock";
    door.SetEnv("VOXA_CONSOLE_SOCKET", socket);
    StartCaller(door);
    ToMenu(door);
    Sysop sysop(socket);
    if (!sysop.WaitFor("JANE CALLER", 10)) throw std::runtime_error("the sysop never attached");
    sysop.Type(kF10);
    Expect(door, "Sysop started chat at");
    door.WaitForQuiet(0.5);
    sysop.WaitFor("\x01 nothing", 0.2);
    MeasureIdle(state, door, sysop.Master(), sysop.Pid());
  }
}

// Keys typed one by one, each after the last echo has come back and the program has gone
// quiet again; latency from the write of the key to the first byte of its echo.
struct Echoes {
  std::vector<double> latencyUs;
  double cpuSeconds = 0;
};

double EchoOnce(int fd, const std::string& key) {
  char buf[4096];
  DrainUntil({fd}, Clock::now() + std::chrono::milliseconds(15));
  auto sent = Clock::now();
  if (write(fd, key.data(), key.size()) != ssize_t(key.size())) throw std::runtime_error("write");
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 2000) <= 0) throw std::runtime_error("no echo");
  auto back = Clock::now();
  ssize_t n = read(fd, buf, sizeof buf);
  (void)n;
  return Seconds(back - sent) * 1e6;
}

// A program typed to in turns: its line, its process, its keys, what came back.
struct Typist {
  int fd;
  pid_t pid;
  std::vector<std::string> keys;
  Echoes echoes;
};

// The programs take turns, key by key, the one to go first changing every round: all meet the
// same load and the same idle states of the processors, which drift over the seconds a run
// takes. Each one's CPU counts over the whole run, idle time between keys too.
void TypeInTurns(std::vector<Typist>& all) {
  std::vector<Usage> before;
  std::vector<int> fds;
  for (const Typist& t : all) {
    before.push_back(UsageOf(t.pid));
    fds.push_back(t.fd);
  }
  for (size_t i = 0; i < all[0].keys.size(); ++i) {
    for (size_t k = 0; k < all.size(); ++k) {
      Typist& t = all[(i + k) % all.size()];
      t.echoes.latencyUs.push_back(EchoOnce(t.fd, t.keys[i]));
    }
  }
  DrainUntil(fds, Clock::now() + std::chrono::milliseconds(15));
  for (size_t k = 0; k < all.size(); ++k) {
    all[k].echoes.cpuSeconds = (UsageOf(all[k].pid) - before[k]).cpuSeconds;
    std::sort(all[k].echoes.latencyUs.begin(), all[k].echoes.latencyUs.end());
  }
}

// The door and its floor on one processor, and the benchmark on another: both then meet the
// same placement (left to itself the scheduler puts each where it likes for the whole run,
// and a run's ratio follows that more than the programs). Every thread of each is moved; the
// benchmark gets its own processors back at the end.
class PinnedApart {
 public:
  explicit PinnedApart(const std::vector<pid_t>& subjects) {
    CPU_ZERO(&before_);
    if (sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < 2) return;
    int benchCpu = -1, subjectCpu = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (!CPU_ISSET(c, &before_)) continue;
      if (benchCpu < 0) benchCpu = c;
      subjectCpu = c;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(benchCpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    moved_ = true;
    CPU_ZERO(&one);
    CPU_SET(subjectCpu, &one);
    subjectCpu_ = subjectCpu;
    pinned_ = true;
    for (pid_t pid : subjects) {
      std::string tasks = "/proc/" + std::to_string(pid) + "/task";
      DIR* dir = opendir(tasks.c_str());
      if (!dir) continue;
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.')
          pinned_ &= sched_setaffinity(pid_t(std::atoi(e->d_name)), sizeof one, &one) == 0;
      closedir(dir);
    }
  }
  ~PinnedApart() {
    if (moved_) sched_setaffinity(0, sizeof before_, &before_);
  }
  PinnedApart(const PinnedApart&) = delete;
  PinnedApart& operator=(const PinnedApart&) = delete;
  bool Pinned() const { return pinned_; }
  int SubjectCpu() const { return pinned_ ? subjectCpu_ : -1; }

 private:
  cpu_set_t before_;
  int subjectCpu_ = -1;
  bool moved_ = false, pinned_ = false;
};

// VOXA_KEYECHO_BUSY keeps the programs' processor busy while they are typed to: a loop that only
// spins, pinned to their processor. `nice`: at nice 19 in the benchmark's session, as a
// `nice -n 19` loop started beside it; `idle`: the same in the idle class; `autogroup`: at nice
// 19 in a session of its own whose scheduler group is at nice 19 too. Each session is a group of
// its own to a kernel with autogroups, and a task's nice weighs only inside its group: only
// `autogroup` lowers the loop's share against the programs, each in its own session.
class BusyLoop {
 public:
  BusyLoop(const char* kind, int cpu) {
    if (!kind || !*kind || cpu < 0) return;
    const char* kinds[] = {"nice", "idle", "autogroup"};
    for (int k = 0; k < 3; ++k)
      if (std::strcmp(kind, kinds[k]) == 0) kind_ = k + 1;
    if (!kind_) throw std::runtime_error("VOXA_KEYECHO_BUSY is nice, idle or autogroup");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) Spin(cpu);
  }
  ~BusyLoop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  BusyLoop(const BusyLoop&) = delete;
  BusyLoop& operator=(const BusyLoop&) = delete;
  // 0 none, 1 nice 19, 2 the idle class, 3 nice 19 in a group at nice 19.
  int Kind() const { return kind_; }

 private:
  [[noreturn]] void Spin(int cpu) const {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_param none{};
    if (sched_setaffinity(0, sizeof one, &one) != 0 || nice(19) != 19) _exit(1);
    if (kind_ == 2 && sched_setscheduler(0, SCHED_IDLE, &none) != 0) _exit(1);
    if (kind_ == 3) {
      setsid();
      int fd = open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
      if (fd < 0 || write(fd, "19", 2) != 2) _exit(1);
      close(fd);
    }
    volatile unsigned spin = 0;
    for (;;) spin = spin + 1;
  }

  pid_t pid_ = -1;
  int kind_ = 0;
};

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
  return sorted[at];
}

// Keys whose echo took a millisecond or more: with a busy processor a few such keys decide the
// 99th percentile, and their count moves less from run to run than the percentile does.
double SlowKeys(const std::vector<double>& latencyUs) {
  return double(
      std::count_if(latencyUs.begin(), latencyUs.end(), [](double us) { return us >= 1000; }));
}

// VOXA_BESIDE_BUILD_DIR names another build whose door is typed to in the same turns (main's
// beside a branch's): the two doors then meet the same machine, key by key.
void BM_KeyEcho(benchmark::State& state) {
  constexpr int kKeys = 300;
  const char* beside = std::getenv("VOXA_BESIDE_BUILD_DIR");
  for (auto _ : state) {
    DoorRunner door;
    StartCaller(door);
    ToMenu(door);
    std::unique_ptr<DoorRunner> other;
    if (beside && *beside) {
      other = std::make_unique<DoorRunner>();
      other->SetEnv("VOXA_BUILD_DIR", beside);
      StartCaller(*other);
      ToMenu(*other);
    }
    // The menu takes one digit: typing it and rubbing it out echoes every key.
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back(i % 2 == 0 ? "1" : "\b");
    Floor cat({"cat"});
    Floor epoll({std::string(VOXA_BENCH_BUILD_DIR) + "/bench_epoll_echo"});
    usleep(50000);
    std::vector<Typist> typists{
        {door.CallerFd(), door.Pid(), keys, {}},
        {cat.Master(), cat.Pid(), std::vector<std::string>(kKeys, "1"), {}},
        {epoll.Master(), epoll.Pid(), std::vector<std::string>(kKeys, "1"), {}}};
    if (other) typists.push_back({other->CallerFd(), other->Pid(), keys, {}});
    {
      std::vector<pid_t> pids;
      for (const Typist& t : typists) pids.push_back(t.pid);
      PinnedApart placed(pids);
      BusyLoop busy(std::getenv("VOXA_KEYECHO_BUSY"), placed.SubjectCpu());
      usleep(busy.Kind() ? 200000 : 0);  // the scheduler's view of the loop settles
      TypeInTurns(typists);
      state.counters["pinned"] = placed.Pinned() ? 1 : 0;
      state.counters["busy"] = busy.Kind();
    }
    const Echoes& d = typists[0].echoes;
    const Echoes& c = typists[1].echoes;
    state.SetIterationTime(1);
    state.counters["door_median_us"] = Percentile(d.latencyUs, 0.5);
    state.counters["cat_median_us"] = Percentile(c.latencyUs, 0.5);
    state.counters["median_ratio"] = Percentile(d.latencyUs, 0.5) / Percentile(c.latencyUs, 0.5);
    state.counters["door_p99_us"] = Percentile(d.latencyUs, 0.99);
    state.counters["cat_p99_us"] = Percentile(c.latencyUs, 0.99);
    state.counters["door_slow_keys"] = SlowKeys(d.latencyUs);
    state.counters["cat_slow_keys"] = SlowKeys(c.latencyUs);
    // Includes the door's idle cost over the 15 ms after each key.
    state.counters["door_cpu_ms/key"] = d.cpuSeconds * 1e3 / kKeys;
    state.counters["cat_cpu_ms/key"] = c.cpuSeconds * 1e3 / kKeys;
    // The floors and the other door beside, each against `cat`.
    auto report = [&](const std::string& who, const Echoes& x) {
      state.counters[who + "_median_us"] = Percentile(x.latencyUs, 0.5);
      state.counters[who + "_ratio"] = Percentile(x.latencyUs, 0.5) / Percentile(c.latencyUs, 0.5);
      state.counters[who + "_p99_us"] = Percentile(x.latencyUs, 0.99);
      state.counters[who + "_slow_keys"] = SlowKeys(x.latencyUs);
      state.counters[who + "_cpu_ms/key"] = x.cpuSeconds * 1e3 / kKeys;
    };
    report("epoll", typists[2].echoes);
    if (other) report("beside", typists[3].echoes);
  }
}

// A screen of ANSI art in VOXA1.ANS, the first one the door shows (its first 21 lines): colour
// changes and block characters, the last one ending in a marker. No '@' and no '~', which
// the door would take as codes.
std::string ArtScreen(size_t bytes, int lines) {
  static const char* kColours[] = {"\x1b[0;31m",    "\x1b[1;33m",    "\x1b[0;32m", "\x1b[1;34m",
                                   "\x1b[0;35;44m", "\x1b[1;36;40m", "\x1b[0;37m"};
  static const char kBlocks[] = "\xdb\xdb\xb2\xb2\xb1\xb0 \xdc\xdf";
  std::string screen;
  size_t perLine = bytes / size_t(lines);
  for (int l = 0; l < lines; ++l) {
    std::string line;
    for (size_t i = 0; line.size() < perLine; ++i) {
      line += kColours[(i + size_t(l)) % 7];
      line.append(kBlocks, 6 + i % 3);
    }
    if (l == lines - 1) line += "END OF THE ART";
    screen += line + "\r\n";
  }
  return screen;
}

// The screen is over for the caller when the door is ready for the next key: the pause after
// the welcome screen. A stall after the screen's last byte (the door still busy with its own
// copy of a long line) then shows in the figure.
const char kReadyMarker[] = "to continue:";

struct Delivery {
  double firstByteMs = 0;  // from the start of the program to the first byte at the caller
  double screenMs = 0;     // from the first byte to the end of the screen
  std::string bytes;       // what the caller got, from the first byte to the end of the screen
};

// Reads what arrives on fd as fast as it comes until `marker` has come.
Delivery ReadUntil(int fd, const std::string& marker, Clock::time_point start) {
  Delivery d;
  char buf[65536];
  Clock::time_point first{};
  auto deadline = Clock::now() + std::chrono::seconds(120);
  size_t searchFrom = 0;
  for (;;) {
    if (Clock::now() > deadline) throw std::runtime_error("the screen never ended");
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      throw std::runtime_error("the line closed");
    }
    if (d.bytes.empty()) first = Clock::now();
    d.bytes.append(buf, size_t(n));
    size_t at = d.bytes.find(marker, searchFrom);
    if (at != std::string::npos) {
      d.firstByteMs = Seconds(first - start) * 1e3;
      d.screenMs = Seconds(Clock::now() - first) * 1e3;
      d.bytes.resize(at + marker.size());
      return d;
    }
    searchFrom = d.bytes.size() > marker.size() ? d.bytes.size() - marker.size() : 0;
  }
}

// The same bytes written straight to a pseudo-terminal of the same kind, read the same way.
double StraightMs(const std::string& bytes) {
  int go[2];
  if (pipe(go) != 0) throw std::runtime_error("pipe");
  Floor writer({}, [&](int) {
    char c;
    if (read(go[0], &c, 1) != 1) return;
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = write(1, bytes.data() + at, bytes.size() - at);
      if (n > 0) at += size_t(n);
    }
    pause();
  });
  usleep(20000);
  auto start = Clock::now();
  if (write(go[1], "g", 1) != 1) throw std::runtime_error("pipe");
  Delivery d = ReadUntil(writer.Master(), kReadyMarker, start);
  close(go[0]);
  close(go[1]);
  return d.firstByteMs + d.screenMs;
}

// The floor of a start: `echo` started the same way, until its byte arrives.
double FirstByteOfEchoMs() {
  auto start = Clock::now();
  Floor echo({"echo", "END OF THE ART"});
  return ReadUntil(echo.Master(), "END OF THE ART", start).firstByteMs;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void ScreenThroughput(benchmark::State& state, const std::string& art, int runs) {
  for (auto _ : state) {
    std::vector<double> door, straight, first, firstFloor;
    size_t got = 0, sent = 0;
    for (int r = 0; r < runs; ++r) {
      DoorRunner runner;
      runner.WriteFile("VOXA1.ANS", art);
      StartCaller(runner);
      auto start = Clock::now();
      Delivery d = ReadUntil(runner.CallerFd(), kReadyMarker, start);
      door.push_back(d.screenMs);
      first.push_back(d.firstByteMs);
      firstFloor.push_back(FirstByteOfEchoMs());
      straight.push_back(StraightMs(d.bytes));
      got = d.bytes.size();
      sent = art.size();
    }
    state.SetIterationTime(Median(door) / 1e3);
    state.counters["door_ms"] = Median(door);
    state.counters["straight_ms"] = Median(straight);
    state.counters["ratio"] = Median(door) / Median(straight);
    state.counters["first_byte_ms"] = Median(first);
    state.counters["echo_first_byte_ms"] = Median(firstFloor);
    state.counters["door_MB/s"] = double(got) / (Median(door) / 1e3) / 1e6;
    // The caller gets the file's bytes and its line ends, plus the colours the door adds.
    state.counters["file_KiB"] = double(sent) / 1024;
    state.counters["caller_KiB"] = double(got) / 1024;
  }
}

void BM_Screen100K(benchmark::State& state) {
  ScreenThroughput(state, ArtScreen(100 * 1024, 21), 5);
}

void BM_ScreenLine1M(benchmark::State& state) {
  ScreenThroughput(state, ArtScreen(1000 * 1000, 1), 3);
}

// A 1 MB line of plain text that repeats every 80 characters: each row of the local window looks
// like the one before it, so scrolling changes nothing a look at the screen would see.
void BM_PlainLine1M(benchmark::State& state) {
  std::string row = "VOXA900 ONLINE ";
  while (row.size() < 80) row += row;
  row.resize(80);
  std::string line;
  while (line.size() < 1000 * 1000) line += row;
  ScreenThroughput(state, line + "END OF THE ART\r\n", 3);
}

// One door at the menu: its private memory beside the poll loop's, and beside a C++ program that
// only polls (the shared libraries' own pages, which any door linked as this one pays).
void BM_MemoryOneIdleDoor(benchmark::State& state) {
  for (auto _ : state) {
    DoorRunner door;
    StartCaller(door);
    ToMenu(door);
    Floor floor({SelfPath(), kPollFloorArg});
    Floor cxxFloor({std::string(VOXA_BENCH_BUILD_DIR) + "/bench_poll_floor"});
    usleep(200000);
    state.SetIterationTime(1);
    state.counters["door_private_KiB"] = PrivateKiB(door.Pid());
    state.counters["floor_private_KiB"] = PrivateKiB(floor.Pid());
    state.counters["cxx_floor_private_KiB"] = PrivateKiB(cxxFloor.Pid());
  }
}

// A hundred doors at the menu prompt at once, beside a hundred poll loops.
void BM_HundredIdleDoors(benchmark::State& state) {
  constexpr int kDoors = 100;
  for (auto _ : state) {
    std::vector<std::unique_ptr<DoorRunner>> doors;
    for (int i = 0; i < kDoors; ++i) {
      doors.push_back(std::make_unique<DoorRunner>());
      StartCaller(*doors.back());
    }
    for (auto& d : doors) ToMenu(*d);
    std::vector<std::unique_ptr<Floor>> floors;
    for (int i = 0; i < kDoors; ++i)
      floors.push_back(
          std::make_unique<Floor>(std::vector<std::string>{SelfPath(), kPollFloorArg}));
    usleep(200000);
    std::vector<pid_t> doorPids, floorPids;
    std::vector<int> fds;
    for (auto& d : doors) doorPids.push_back(d->Pid()), fds.push_back(d->CallerFd());
    for (auto& f : floors) floorPids.push_back(f->Pid()), fds.push_back(f->Master());
    Usage d0 = UsageOf(doorPids), f0 = UsageOf(floorPids);
    auto start = Clock::now();
    DrainUntil(fds, start + kIdleTime);
    double seconds = Seconds(Clock::now() - start);
    Usage d = UsageOf(doorPids) - d0, f = UsageOf(floorPids) - f0;
    double memory = 0, most = 0;
    for (pid_t p : doorPids) {
      double kib = PrivateKiB(p);
      memory += kib;
      most = std::max(most, kib);
    }
    state.SetIterationTime(seconds);
    state.counters["doors_cores"] = d.cpuSeconds / seconds;
    state.counters["floors_cores"] = f.cpuSeconds / seconds;
    state.counters["doors_wake/s"] = d.wakeups / seconds;
    state.counters["floors_wake/s"] = f.wakeups / seconds;
    state.counters["door_private_KiB_mean"] = memory / kDoors;
    state.counters["door_private_KiB_max"] = most;
  }
}

void WriteBack(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kPollFloorArg) == 0) return RunPollFloor();
  signal(SIGPIPE, SIG_IGN);
  // The door runner copies the installation from the source tree and starts build/voxa.
  setenv("VOXA_SOURCE_DIR", VOXA_BENCH_SOURCE_DIR, 0);
  setenv("VOXA_BUILD_DIR", VOXA_BENCH_BUILD_DIR, 0);
  // The pages of a program just built or copied count as private and dirty in every process
  // that maps them until they are written back: written back first, the memory rows count
  // the door's own pages.
  WriteBack(BuildDir() + "/voxa");
  WriteBack(std::string(VOXA_BENCH_BUILD_DIR) + "/bench_poll_floor");
  struct {
    const char* name;
    void (*run)(benchmark::State&);
    benchmark::TimeUnit unit;
  } const benchmarks[] = {
      {"Idle/MenuPrompt", [](benchmark::State& s) { BM_Idle(s, Place::MenuPrompt); },
       benchmark::kSecond},
      {"Idle/PlainAd", [](benchmark::State& s) { BM_Idle(s, Place::PlainAd); }, benchmark::kSecond},
      {"Idle/CallThruAd", [](benchmark::State& s) { BM_Idle(s, Place::CallThruAd); },
       benchmark::kSecond},
      {"Idle/EndOfList", [](benchmark::State& s) { BM_Idle(s, Place::EndOfList); },
       benchmark::kSecond},
      {"Idle/ChatWithSysop", BM_IdleChat, benchmark::kSecond},
      {"KeyEcho", BM_KeyEcho, benchmark::kSecond},
      {"Screen100K", BM_Screen100K, benchmark::kMillisecond},
      {"ScreenLine1M", BM_ScreenLine1M, benchmark::kMillisecond},
      {"PlainLine1M", BM_PlainLine1M, benchmark::kMillisecond},
      {"MemoryOneIdleDoor", BM_MemoryOneIdleDoor, benchmark::kSecond},
      {"HundredIdleDoors", BM_HundredIdleDoors, benchmark::kSecond},
  };
  for (const auto& b : benchmarks)
    benchmark::RegisterBenchmark(b.name, b.run)->Iterations(1)->UseManualTime()->Unit(b.unit);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
