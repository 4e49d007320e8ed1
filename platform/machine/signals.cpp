#include "platform/machine/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace pc {
namespace {

constexpr int kSignalsBeforeForce = 3;
constexpr int kMaxRestores = 8;

std::atomic<int> signalCount{0};
std::atomic<void (*)()> emergencyRestore[kMaxRestores] = {};
bool installed = false;
int wakeRead = -1, wakeWrite = -1;
// Raised after the byte is written and lowered before the pipe is drained: while it is down
// the pipe holds nothing a look could find.
std::atomic<bool> wakeNoted{false};

void OnSignal(int sig) {
  int saved = errno;
  if (wakeWrite >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakeWrite, &byte, 1);  // a full pipe already wakes the poll
    (void)ignored;
    wakeNoted = true;
  }
  errno = saved;
  int expected = 0;
  hangupSignalNote.compare_exchange_strong(expected, sig);
  if (signalCount.fetch_add(1) + 1 >= kSignalsBeforeForce) {
    for (auto& slot : emergencyRestore) {
      if (auto restore = slot.load()) restore();
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
  }
}

}  // namespace

std::atomic<int> hangupSignalNote{0};

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking poll() wakes up to see the hang-up
  sigset_t hangups;
  sigemptyset(&hangups);
  // Besides the hang-up signals, those a supervisor or a BBS's watchdog sends to end a process:
  // their default action would leave the terminal raw and the drop file as it was.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&hangups, sig);
  }
  // A BBS that runs the door with these blocked would otherwise never be heard hanging up;
  // one that arrived before the handlers were in place is delivered now.
  sigprocmask(SIG_UNBLOCK, &hangups, nullptr);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
  // A file-size limit then fails the write with EFBIG, which takes the disk-full path.
  sigaction(SIGXFSZ, &ign, nullptr);
}

int HangupSignal() {
  return hangupSignalNote.load();
}

int SignalPollFd() {
  return wakeRead;
}

bool SignalPollFdMayBeReady() {
  return wakeNoted.load();
}

void DrainSignalPollFd() {
  wakeNoted = false;
  char buf[64];
  while (wakeRead >= 0 && read(wakeRead, buf, sizeof buf) > 0) {
  }
}

void ResetSignals() {
  hangupSignalNote = 0;
  signalCount = 0;
}

void SetEmergencyRestore(void (*restore)()) {
  for (auto& slot : emergencyRestore) {
    void (*expected)() = nullptr;
    if (slot.load() == restore || slot.compare_exchange_strong(expected, restore)) return;
  }
}

}  // namespace pc
