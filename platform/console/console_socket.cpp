#include "platform/console/console_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace pc {
namespace {

constexpr size_t kMaxHello = 128;
constexpr int kBacklog = 4;
constexpr int kMinSize = 1, kMaxSize = 1000;
constexpr int kDefaultRows = 25, kDefaultCols = 80;
constexpr uint64_t kBusyLookMs = 100;
constexpr uint32_t kCallsPerClockRead = 16;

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

  // The client dropped and the name given up; the rest is set afresh at the next open.
  void Reset() { Close(); }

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
    // now and then while the door is too busy to wait; safe points come by the thousand, so
    // the clock for that is read only every few of them.
    if (!news_ && ++quietCalls_ < kCallsPerClockRead) return false;
    quietCalls_ = 0;
    uint64_t now = SteadyMs();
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

  // The platform's poll() has just looked at the descriptors: without news the next busy look
  // is an interval away.
  void PollResult(const pollfd* fds, int count) override {
    for (int i = 0; i < count; ++i)
      if (fds[i].revents) news_ = true;
    if (!news_) {
      lastLook_ = SteadyMs();
      quietCalls_ = 0;
    }
  }

  // The listener and the client are looked at after the idle rule's wait reported them, or at
  // the busy looks.
  bool WaitsForNews() const override { return true; }

  int NextDeadlineMs() override {
    if (state_ != State::Greeting) return -1;
    uint64_t end = greetSince_ + uint64_t(kConsoleHelloTimeoutMs), now = SteadyMs();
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
        greetSince_ = SteadyMs();
        state_ = State::Greeting;
        DescriptorsChanged();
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
      if (SteadyMs() - greetSince_ >= uint64_t(kConsoleHelloTimeoutMs)) {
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
    DescriptorsChanged();
    Refuse(client_, reason);
    client_ = -1;
    state_ = State::Listening;
  }

  void DropClient() {
    if (client_ < 0) return;
    if (state_ == State::Attached) ConsoleHeadless();
    DescriptorsChanged();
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
  uint32_t quietCalls_ = 0;
  int rows_ = kDefaultRows, cols_ = kDefaultCols;
};

ConsoleSocket& TheSocket() {
  return The<ConsoleSocket, ResetOrder::ConsoleSocket>();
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

bool SocketPeerTrusted(int fd, uid_t& uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return false;
  uid = cred.uid;
  return cred.uid == ::geteuid() || cred.uid == 0;
}

int ConsoleSocketClient(int& rows, int& cols) {
  ConsoleSocket& socket = TheSocket();
  rows = socket.Rows();
  cols = socket.Cols();
  return socket.Client();
}
void ConsoleSocketClientGone() {
  TheSocket().ClientGone();
}

}  // namespace pc
