#include "platform/lines/line_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/machine/dos.h"
#include "platform/machine/signals.h"

namespace pc {

namespace {

// Descriptors are looked at no more often than this; a byte still arrives well within 1 ms.
constexpr uint64_t kIoIntervalNs = 200000;
// Output goes out in large writes: at once after a quiet spell (an echo) or once this much
// waits, otherwise gathered for a while. What is left goes out before the platform sleeps.
constexpr size_t kWriteAt = 4096;
constexpr uint64_t kGatherNs = 500000;
constexpr uint32_t kCallsPerClockRead = 8;
// Where no non-blocking view can be had, a write after POLLOUT stays this small so that it
// cannot block (a terminal promises at least this much room).
constexpr size_t kGuardedChunk = 256;
// At the end the far end gets this long to take what the door said last.
constexpr int kFinalFlushMs = 1000;

uint64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A second open file description of the same pipe or terminal, non-blocking, so that the
// flag does not leak into the BBS's (shared) description of it.
int NonBlockingView(int fd, int mode) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return open(path, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// A caller who hangs up must not kill the door with SIGPIPE before it can leave in order.
void IgnoreBrokenPipe() {
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
  }
}

void ReleaseOne(void* ctx) {
  static_cast<FdLine*>(ctx)->Release();
}

// For a door stuck past repeated hang-up signals: only async-signal-safe calls.
struct termios emergencyTermios;
int emergencyFd = -1;
void EmergencyRestore() {
  if (emergencyFd >= 0) tcsetattr(emergencyFd, TCSANOW, &emergencyTermios);
}

}  // namespace

FdLine::FdLine(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

// A line ends with the serial hardware that holds it, at a reset or at process exit, so what
// it changed is undone then too when the program did not leave through DOS.
FdLine::~FdLine() {
  Release();
}

void FdLine::Activate() {
  if (active_) return;
  active_ = true;
  Touch();
  // A BBS hangs up with SIGHUP or SIGTERM: the line then shows no carrier.
  InstallSignalHandlers();
  IgnoreBrokenPipe();
  socket_ = IsSocket(inFd_) && IsSocket(outFd_);
  if (socket_) {
    readFd_ = inFd_;
    writeFd_ = outFd_;
  } else {
    readFd_ = NonBlockingView(inFd_, O_RDONLY);
    ownReadFd_ = readFd_ >= 0;
    if (!ownReadFd_) readFd_ = inFd_;
    writeFd_ = NonBlockingView(outFd_, O_WRONLY);
    ownWriteFd_ = writeFd_ >= 0;
    if (!ownWriteFd_) writeFd_ = outFd_;
  }
  if (isatty(inFd_) && tcgetattr(inFd_, &savedTermios_) == 0) {
    struct termios raw = savedTermios_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawTerminal_ = tcsetattr(inFd_, TCSANOW, &raw) == 0;
    if (rawTerminal_) {
      emergencyTermios = savedTermios_;
      emergencyFd = inFd_;
      SetEmergencyRestore(&EmergencyRestore);
    }
  }
  DosAtExit(ReleaseOne, this);
  AddPump(this);
  lastIoNs_ = 0;
}

void FdLine::Release() {
  if (!active_) return;
  // What the UART already handed over still reaches a caller who is reading.
  uint64_t until = NowNs() + uint64_t(kFinalFlushMs) * 1000000u;
  while (!gone_ && PendingOutput() > 0 && NowNs() < until) {
    struct pollfd p {
      writeFd_, POLLOUT, 0
    };
    if (poll(&p, 1, 50) > 0) Flush();
  }
  if (rawTerminal_) {
    tcsetattr(inFd_, TCSANOW, &savedTermios_);
    if (emergencyFd == inFd_) emergencyFd = -1;
  }
  rawTerminal_ = false;
  DosRemoveAtExit(ReleaseOne, this);
  RemovePump(this);
  if (ownReadFd_) close(readFd_);
  if (ownWriteFd_) close(writeFd_);
  ownReadFd_ = ownWriteFd_ = false;
  readFd_ = writeFd_ = -1;
  active_ = false;
  Touch();
}

// The descriptors are looked at by the pump at safe points; the UART only asks what came.
bool FdLine::HasInput() {
  return inAt_ < in_.size();
}

uint8_t FdLine::TakeInput(uint8_t& errors) {
  errors = 0;
  Touch();
  return uint8_t(in_[inAt_++]);
}

bool FdLine::CanAccept() {
  // Bytes for a caller who is gone are dropped, so nothing waits on a dead line.
  if (gone_ || !active_) return true;
  // Full is what the far end cannot take yet, not what the next write would have sent.
  if (PendingOutput() >= kOutLimit && !writeBlocked_) Flush();
  return PendingOutput() < kOutLimit;
}

void FdLine::Put(uint8_t byte) {
  if (gone_) return;
  if (outEnd_ == out_.size()) return PutGrowing(byte);
  // The end in a local: the byte's store could otherwise be taken to change it.
  size_t end = outEnd_ + 1;
  outEnd_ = end;
  out_[end - 1] = char(byte);
  // A byte more changes no answer to the UART until the line is full (CTS drops).
  if (end - outAt_ >= kOutLimit) Touch();
}

void FdLine::PutGrowing(uint8_t byte) {
  MakeRoom();
  Put(byte);
}

bool FdLine::Carrier() {
  if (!active_) return false;
  if (HangupRequested() && !gone_) NoteGone();
  return !gone_;
}

// A line that answers a signal itself answers Inputs too (line.h), so these are the fd
// line's own answers: the UART asks at every register access.
Line::ModemInputs FdLine::Inputs() {
  bool cts = FdLine::CanAccept();
  bool dcd = FdLine::Carrier();
  return {cts, dcd, false, dcd};
}

bool FdLine::Service() {
  // Most safe points fall between two looks at the descriptors with nothing to write.
  if (active_ && !gone_ && PendingOutput() == 0 && quietCalls_ + 1 < kCallsPerClockRead) {
    ++quietCalls_;
    return false;
  }
  bool moved = Moved(false);
  // Bytes written out are no news for the model (the UART learns of the room through CTS)
  // nor for the other pumps: only the main line's round is not idle.
  uint64_t now = 0;
  if (WriteDue(now)) {
    size_t before = PendingOutput();
    Flush(now);
    if (PendingOutput() != before) NoteMainLineNews();
  }
  return moved;
}

// A write that found the far end full is tried again once poll reports room, or after the
// gathering time, so a stalled caller costs no system call per safe point.
bool FdLine::WriteDue(uint64_t& now) {
  if (!active_ || gone_ || PendingOutput() == 0) return false;
  if (PendingOutput() >= kWriteAt && !writeBlocked_) return true;
  now = NowNs();
  return now - lastWriteNs_ >= kGatherNs;
}

void FdLine::BeforeBlock() {
  // Output goes out before the platform sleeps, and what woke it is read at the first look.
  // Input needs no look here: the platform's poll() reports it.
  if (PendingOutput() > 0) Moved(true);
  quietCalls_ = kCallsPerClockRead;
  lastIoNs_ = 0;
}

int FdLine::PollFds(struct pollfd* fds, int max) {
  if (!active_ || gone_ || max < 1) return 0;
  int n = 0;
  if (in_.size() - inAt_ < kInLimit) fds[n++] = {readFd_, POLLIN, 0};
  if (PendingOutput() > 0 && n < max) {
    if (n == 1 && readFd_ == writeFd_)
      fds[0].events |= POLLOUT;
    else
      fds[n++] = {writeFd_, POLLOUT, 0};
  }
  return n;
}

ssize_t FdLine::WriteSome(const char* data, size_t len) {
  if (socket_) return send(writeFd_, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!ownWriteFd_ && len > kGuardedChunk) len = kGuardedChunk;
  return write(writeFd_, data, len);
}

ssize_t FdLine::ReadSome(char* data, size_t len) {
  if (socket_) return recv(readFd_, data, len, MSG_DONTWAIT);
  return read(readFd_, data, len);
}

void FdLine::CheckHangup(short revents) {
  if (revents & (POLLERR | POLLNVAL)) NoteGone();
}

void FdLine::Flush(uint64_t now) {
  // Only a line that took no more before, or one found gone, answers the UART differently
  // afterwards: the echo of a key written out is no news for it.
  bool wasFull = PendingOutput() >= kOutLimit;
  if (PendingOutput() > 0) lastWriteNs_ = now ? now : NowNs();
  while (PendingOutput() > 0 && !gone_) {
    ssize_t n = WriteSome(out_.data() + outAt_, PendingOutput());
    if (n > 0) {
      outAt_ += size_t(n);
      writeBlocked_ = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      writeBlocked_ = true;
      break;
    }
    gone_ = true;  // EPIPE, EIO, ECONNRESET: the far end is gone
  }
  if (wasFull || gone_) Touch();
  if (outAt_ == outEnd_ || gone_) {
    outAt_ = outEnd_ = 0;
  } else if (outAt_ > kOutLimit / 2) {
    std::copy(out_.begin() + ptrdiff_t(outAt_), out_.begin() + ptrdiff_t(outEnd_), out_.begin());
    outEnd_ -= outAt_;
    outAt_ = 0;
  }
}

// The buffer grows as a string would, to what a full line holds and the little layers add
// past it (the UART stops at kOutLimit).
void FdLine::MakeRoom() {
  out_.resize(std::max<size_t>(2 * out_.size(), 256));
}

void FdLine::Fill() {
  Touch();
  if (inAt_ > 0) {
    in_.erase(0, inAt_);
    inAt_ = 0;
  }
  char buf[kInLimit];
  size_t room = kInLimit - (in_.size() - inAt_);
  if (room == 0) return;
  ssize_t n = ReadSome(buf, room);
  if (n > 0) {
    in_.append(buf, size_t(n));
  } else if (n == 0) {
    gone_ = true;  // end of file: the caller's stream is closed
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    gone_ = true;  // EIO from a terminal whose other side hung up
  }
}

bool FdLine::Moved(bool force) {
  if (!active_ || gone_) return false;
  // Safe points come by the million; the clock is read only every few of them.
  if (!force && ++quietCalls_ < kCallsPerClockRead) return false;
  quietCalls_ = 0;
  uint64_t now = NowNs();
  if (!force && now - lastIoNs_ < kIoIntervalNs) return false;
  lastIoNs_ = now;
  RefreshSignals();

  struct pollfd p[2];
  int n = 0;
  bool wantIn = in_.size() - inAt_ < kInLimit;
  bool same = readFd_ == writeFd_;
  p[n++] = {readFd_, short(wantIn ? POLLIN : 0), 0};
  if (!same) p[n++] = {writeFd_, 0, 0};
  if (PendingOutput() > 0) p[same ? 0 : 1].events |= POLLOUT;
  if (poll(p, nfds_t(n), 0) < 0) return false;
  return Take(p[0].revents, same ? p[0].revents : p[1].revents, force);
}

// The platform's poll() has just looked at the descriptors: what it found is taken in here,
// before any pump runs, so the key that woke the door reaches the UART in this safe point.
void FdLine::PollResult(const struct pollfd* fds, int count) {
  if (!active_ || gone_) return;
  short inEvents = 0, outEvents = 0;
  for (int i = 0; i < count; ++i) {
    if (fds[i].fd == readFd_) inEvents |= fds[i].revents;
    if (fds[i].fd == writeFd_) outEvents |= fds[i].revents;
  }
  if (!inEvents && !outEvents) return;
  RefreshSignals();
  Take(inEvents, outEvents, true);
  // The descriptors were just looked at: the next look is an interval away.
  lastIoNs_ = NowNs();
  quietCalls_ = 0;
}

bool FdLine::Take(short inEvents, short outEvents, bool flush) {
  size_t inBefore = in_.size() - inAt_, outBefore = PendingOutput();
  bool wantIn = inBefore < kInLimit;
  bool same = readFd_ == writeFd_;
  CheckHangup(inEvents);
  CheckHangup(outEvents);
  // A hang-up on the output side is final; on the input side the rest is read first and
  // the end of file then drops carrier.
  if (!same && (outEvents & POLLHUP)) NoteGone();
  if (!gone_ && wantIn && (inEvents & (POLLIN | POLLHUP))) Fill();
  if (!gone_ && (outEvents & POLLOUT)) {
    writeBlocked_ = false;
    Touch();
    uint64_t now = 0;
    if (flush || WriteDue(now)) Flush(now);
  }
  bool moved = in_.size() - inAt_ != inBefore || PendingOutput() != outBefore;
  if (moved) NoteActivity();
  return moved;
}

}  // namespace pc
