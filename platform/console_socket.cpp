#include "platform/console_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/interrupts.h"

namespace pc {
namespace {

constexpr size_t kMaxHello = 128;
constexpr int kBacklog = 4;
constexpr int kMinSize = 1, kMaxSize = 1000;
constexpr int kDefaultRows = 25, kDefaultCols = 80;
constexpr uint64_t kBusyLookMs = 100;

uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Why(const std::string& path, const std::string& what) {
  return "Console socket " + path + ": " + what;
}

// The console writes to the socket with write(); a client that went away must show as EPIPE,
// not end the door.
void IgnoreSigpipe() {
  struct sigaction old {};
  if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
    ::signal(SIGPIPE, SIG_IGN);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Someone still accepts on the name: another door (or a second copy of this one) owns it.
bool SomeoneListens(const sockaddr_un& addr, int& err) {
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    err = errno;
    return false;
  }
  bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  err = live ? 0 : errno;
  ::close(probe);
  return live;
}

void Refuse(int fd, const std::string& reason) {
  std::string line = std::string(kConsoleRefused) + reason + "\r\n";
  ssize_t ignored = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  ::close(fd);
}

// "VOXA-SYSOP 1 utf8 25 80"
bool ParseHello(const std::string& line, ConsoleCharset& charset, int& rows, int& cols) {
  std::istringstream in(line);
  std::string name, version, set;
  int r = 0, c = 0;
  if (!(in >> name >> version >> set >> r >> c)) return false;
  if (name + " " + version != kConsoleHello) return false;
  if (r < kMinSize || r > kMaxSize || c < kMinSize || c > kMaxSize) return false;
  if (set != "utf8" && set != "cp437") return false;
  charset = set == "utf8" ? ConsoleCharset::Utf8 : ConsoleCharset::Cp437;
  rows = r;
  cols = c;
  return true;
}

class ConsoleSocket : public Pump {
 public:
  bool Open(const std::string& path, std::string& error, const std::string& whose) {
    whose_ = whose;
    if (state_ != State::Closed && path == path_ && StillOurs()) {
      AddPump(this);  // a platform reset (tests) may have taken it out
      return true;
    }
    Close();
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
      error = Why(path, "the name is empty or too long for a socket");
      return false;
    }
    if (!TakeOverName(path, addr, error)) return false;

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      error = Why(path, std::strerror(errno));
      return false;
    }
    // The socket is born 0600: no moment in which another user could connect.
    mode_t oldMask = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int bindErr = errno;
    ::umask(oldMask);
    struct stat st {};
    if (bound != 0 || ::lstat(path.c_str(), &st) != 0 || ::listen(fd, kBacklog) != 0) {
      error = Why(path, std::strerror(bound != 0 ? bindErr : errno));
      if (bound == 0) ::unlink(path.c_str());
      ::close(fd);
      return false;
    }
    IgnoreSigpipe();
    listen_ = fd;
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    state_ = State::Listening;
    AddPump(this);
    DosAtExit(&AtExit, this);
    return true;
  }

  void Close() {
    if (state_ == State::Closed) return;
    DropClient();
    ::close(listen_);
    listen_ = -1;
    // Only the socket we made goes: the name may have been replaced since.
    if (StillOurs()) ::unlink(path_.c_str());
    RemovePump(this);
    DosRemoveAtExit(&AtExit, this);
    state_ = State::Closed;
    path_.clear();
  }

  bool Listening() const { return state_ != State::Closed; }
  bool Attached() const { return state_ == State::Attached; }
  const std::string& Path() const { return path_; }
  int Client() const { return state_ == State::Attached ? client_ : -1; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // A client that left while the shell ran.
  void ClientGone() {
    if (state_ == State::Attached) DropClient();
  }

  bool Service() override {
    if (state_ == State::Closed) return false;
    // The descriptors are looked at when the platform's poll() reported news on them, and
    // now and then while the door is too busy to wait.
    uint64_t now = NowMs();
    if (!news_ && now - lastLook_ < kBusyLookMs) return false;
    news_ = false;
    lastLook_ = now;
    bool moved = AcceptPending();
    switch (state_) {
      case State::Greeting:
        moved |= ReadHello();
        break;
      case State::Attached:
        moved |= WatchClient();
        break;
      case State::Listening:
      case State::Closed:
        break;
    }
    return moved;
  }

  int PollFds(pollfd* fds, int max) override {
    int n = 0;
    if (state_ == State::Closed || max < 1) return 0;
    fds[n++] = pollfd{listen_, POLLIN, 0};
    if (n < max && state_ == State::Greeting) fds[n++] = pollfd{client_, POLLIN, 0};
    if (n < max && state_ == State::Attached) fds[n++] = pollfd{client_, POLLRDHUP, 0};
    return n;
  }

  void PollResult(const pollfd* fds, int count) override {
    for (int i = 0; i < count; ++i)
      if (fds[i].revents) news_ = true;
  }

  int NextDeadlineMs() override {
    if (state_ != State::Greeting) return -1;
    uint64_t end = greetSince_ + uint64_t(kConsoleHelloTimeoutMs), now = NowMs();
    return now >= end ? 0 : int(end - now);
  }

 private:
  enum class State { Closed, Listening, Greeting, Attached };

  bool StillOurs() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ &&
           st.st_ino == ino_;
  }

  static void AtExit(void* self) { static_cast<ConsoleSocket*>(self)->Close(); }

  // A stale socket of ours (left by a door that was killed) is replaced; nothing else is.
  static bool TakeOverName(const std::string& path, const sockaddr_un& addr, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      error = Why(path, std::strerror(errno));
      return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
      error = Why(path, "the name exists and is not a socket; it is left alone");
      return false;
    }
    if (st.st_uid != ::geteuid()) {
      error = Why(path, "the socket belongs to another user; it is left alone");
      return false;
    }
    int err = 0;
    if (SomeoneListens(addr, err)) {
      error = Why(path, "another door is offering its console there");
      return false;
    }
    if (err != ECONNREFUSED) {
      error = Why(path, std::strerror(err));
      return false;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = Why(path, std::strerror(errno));
      return false;
    }
    return true;
  }

  bool AcceptPending() {
    bool moved = false;
    for (;;) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      moved = true;
      uid_t uid = uid_t(-1);
      if (!SocketPeerTrusted(fd, uid)) {
        std::fprintf(stderr, "%s\n",
                     Why(path_, "refused a client of user " + std::to_string(uid)).c_str());
        Refuse(fd, "only the door's own user or root may attach to its console");
      } else if (state_ != State::Listening) {
        Refuse(fd, "another sysop is attached to " + whose_);
      } else {
        client_ = fd;
        greetSince_ = NowMs();
        state_ = State::Greeting;
      }
    }
    return moved;
  }

  bool ReadHello() {
    // Peek first: the keys the client sends right after its hello belong to the console.
    char buf[kMaxHello];
    ssize_t n = ::recv(client_, buf, sizeof buf, MSG_PEEK);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      DropClient();
      return true;
    }
    const char* end = n > 0 ? static_cast<const char*>(std::memchr(buf, '\n', size_t(n))) : nullptr;
    if (end == nullptr) {
      if (size_t(std::max<ssize_t>(n, 0)) >= sizeof buf) {
        RefuseClient("not a sysop console client");
        return true;
      }
      if (NowMs() - greetSince_ >= uint64_t(kConsoleHelloTimeoutMs)) {
        RefuseClient("no hello from the client");
        return true;
      }
      return false;
    }
    size_t len = size_t(end - buf) + 1;
    ssize_t taken = ::recv(client_, buf, len, 0);
    std::string line(buf, taken > 0 ? size_t(taken) - 1 : 0);
    ConsoleCharset charset = ConsoleCharset::Utf8;
    if (!ParseHello(line, charset, rows_, cols_)) {
      RefuseClient("not a sysop console client");
      return true;
    }
    if (!ConsoleAttach(client_, client_, charset)) {
      DropClient();
      return true;
    }
    ConsoleSetTerminalSize(rows_, cols_);
    state_ = State::Attached;
    NoteActivity();
    return true;
  }

  bool WatchClient() {
    pollfd p{client_, POLLRDHUP, 0};
    bool gone = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    if (!gone && ConsoleAttached()) return false;
    DropClient();
    return true;
  }

  void RefuseClient(const std::string& reason) {
    Refuse(client_, reason);
    client_ = -1;
    state_ = State::Listening;
  }

  void DropClient() {
    if (client_ < 0) return;
    if (state_ == State::Attached) ConsoleHeadless();
    ::close(client_);
    client_ = -1;
    state_ = State::Listening;
  }

  State state_ = State::Closed;
  int listen_ = -1, client_ = -1;
  std::string path_;
  std::string whose_ = "this door";
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uint64_t greetSince_ = 0;
  bool news_ = true;
  uint64_t lastLook_ = 0;
  int rows_ = kDefaultRows, cols_ = kDefaultCols;
};

// The terminal's interrupt and quit keys belong to the shell while it runs: the door must not
// take a Ctrl-C typed in the shell for a hang-up. As system() does.
class ShellSignals {
 public:
  ShellSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &int_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~ShellSignals() {
    ::sigaction(SIGINT, &int_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }
  ShellSignals(const ShellSignals&) = delete;
  ShellSignals& operator=(const ShellSignals&) = delete;

 private:
  struct sigaction int_ {};
  struct sigaction quit_ {};
};

[[noreturn]] void ExecShell(int terminal, const std::string& shell, bool ownSession) {
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTTOU}) ::signal(sig, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (ownSession) {
    ::setsid();
    ::ioctl(terminal, TIOCSCTTY, 0);
  }
  ::dup2(terminal, STDIN_FILENO);
  ::dup2(terminal, STDOUT_FILENO);
  ::dup2(terminal, STDERR_FILENO);
  if (terminal > STDERR_FILENO) ::close(terminal);
  ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
  const char* why = "The shell could not be started.\r\n";
  ssize_t ignored = ::write(STDERR_FILENO, why, std::strlen(why));
  (void)ignored;
  ::_exit(127);
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaitFor(pid_t pid) {
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return done == pid ? ExitCode(status) : -1;
}

// The child's end is a terminate one level down; DOS's own handler would end whoever
// terminates, which here is the child, not the door.
void TerminateEvent(int code) {
  try {
    DosTerminateEvent(code < 0 ? 0 : code);
  } catch (const ProgramExit&) {
  }
}

enum class RelayEnd { ShellDone, ClientGone };

// Bytes both ways between the client and the shell's pseudo-terminal until the shell has
// ended (a job it left running in the background keeps the terminal open, but not the door
// waiting) or the client went away. code is the shell's exit code once it was reaped.
RelayEnd Relay(int client, int master, pid_t shell, int& code) {
  constexpr int kReapCheckMs = 200;
  char buf[4096];
  bool reaped = false;
  uint64_t lastWordsUntil = 0;
  for (;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {master, POLLIN, 0}};
    int ready = ::poll(fds, 2, kReapCheckMs);
    if (ready < 0 && errno != EINTR) return RelayEnd::ShellDone;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::read(client, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return RelayEnd::ClientGone;
      if (n > 0 && !WriteFully(master, buf, size_t(n))) return RelayEnd::ShellDone;
    }
    if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::read(master, buf, sizeof buf);
      // EIO: every holder of the slave side has closed it; the shell is done.
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return RelayEnd::ShellDone;
      if (n > 0 && !WriteFully(client, buf, size_t(n))) return RelayEnd::ClientGone;
    }
    // The shell's last words are passed on for a moment after its end.
    int status = 0;
    if (!reaped && ::waitpid(shell, &status, WNOHANG) == shell) {
      reaped = true;
      code = ExitCode(status);
      lastWordsUntil = NowMs() + kReapCheckMs;
    }
    if (reaped && (ready == 0 || NowMs() >= lastWordsUntil)) return RelayEnd::ShellDone;
  }
}

// A shell with job control took the terminal's foreground for itself; the door reads the
// terminal again, so it takes the foreground back (only possible on its controlling tty).
void TakeForeground(int fd) {
  if (!::isatty(fd) || ::tcgetpgrp(fd) == ::getpgrp()) return;
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, &old);
  ::tcsetpgrp(fd, ::getpgrp());
  ::sigaction(SIGTTOU, &old, nullptr);
}

// What the lines were handed last (the notice that the sysop left) reaches them before the
// door stops for the shell: lines pass their bytes on at safe points only. The console is
// suspended by then, so keys typed meanwhile wait for the shell.
void SettleOutput() {
  constexpr uint64_t kSettleMs = 50;
  uint64_t end = NowMs() + kSettleMs;
  for (uint64_t now = NowMs(); now < end; now = NowMs()) {
    WakeBy(double(end - now) / 1000);
    SafePoint();
  }
}

ConsoleSocket& TheSocket() {
  static ConsoleSocket socket;
  return socket;
}

}  // namespace

bool ConsoleSocketOpen(const std::string& path, std::string& error, const std::string& whose) {
  return TheSocket().Open(path, error, whose);
}
bool ConsoleSocketHeld(const std::string& path) {
  sockaddr_un addr;
  int err = 0;
  return FillAddress(path, addr) && SomeoneListens(addr, err);
}
void ConsoleSocketClose() {
  TheSocket().Close();
}
bool ConsoleSocketListening() {
  return TheSocket().Listening();
}
bool ConsoleSocketAttached() {
  return TheSocket().Attached();
}
const std::string& ConsoleSocketPath() {
  return TheSocket().Path();
}

int TerminalShell(int fd, const std::string& shell) {
  ConsoleSuspend();
  SettleOutput();
  DosLoadEvent();
  int code = -1;
  {
    ShellSignals signals;
    pid_t pid = ::fork();
    if (pid == 0) ExecShell(fd, shell, false);
    if (pid > 0) code = WaitFor(pid);
  }
  TerminateEvent(code);
  TakeForeground(fd);
  ConsoleInvalidate();
  ConsoleResume();
  return code;
}

int ConsoleSocketShell(const std::string& shell) {
  ConsoleSocket& socket = TheSocket();
  int client = socket.Client();
  if (client < 0) return -1;
  winsize size{};
  size.ws_row = uint16_t(socket.Rows());
  size.ws_col = uint16_t(socket.Cols());
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ConsoleSuspend();
  SettleOutput();
  DosLoadEvent();
  int code = -1;
  bool clientStayed = true;
  {
    ShellSignals signals;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(master);
      ExecShell(slave, shell, true);
    }
    ::close(slave);
    if (pid > 0) {
      code = -2;
      clientStayed = Relay(client, master, pid, code) == RelayEnd::ShellDone;
      // Closing the master hangs the shell (and what it left running) up.
      ::close(master);
      master = -1;
      if (code == -2) {
        if (!clientStayed) ::kill(-pid, SIGHUP);
        code = WaitFor(pid);
      }
    }
  }
  if (master >= 0) ::close(master);
  TerminateEvent(code);
  ConsoleInvalidate();
  ConsoleResume();
  if (!clientStayed) socket.ClientGone();
  return code;
}

bool SocketPeerTrusted(int fd, uid_t& uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return false;
  uid = cred.uid;
  return cred.uid == ::geteuid() || cred.uid == 0;
}

bool WriteFully(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= size_t(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) {
        errno = ETIMEDOUT;
        return false;
      }
    } else {
      if (w == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace pc
