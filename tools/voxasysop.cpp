// voxasysop: the sysop's terminal on a door's console socket. Shows the door's local screen
// (the caller's area and the status rows) and passes every key, F-keys and Alt-keys
// included, to the door's local keyboard. Ctrl-] detaches; the door runs on without it.
//
//   voxasysop [SOCKET]      (default: $VOXA_CONSOLE_SOCKET)
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/version.h"
#include "platform/console/console.h"
#include "platform/console/console_socket.h"
#include "platform/machine/fd_io.h"

namespace {

constexpr char kDetachKey = 0x1D;  // Ctrl-]
constexpr int kRefusalWaitMs = 10000;

volatile sig_atomic_t stopSignal = 0;
void NoteStop(int sig) {
  stopSignal = sig;
}

bool rawSet = false;
termios savedTerminal{};

void TakeTerminal() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  termios raw = savedTerminal;
  ::cfmakeraw(&raw);
  rawSet = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

// The door's painting ends abruptly when we leave first: colours, wrap, cursor and the
// terminal's own screen are put back here.
void GiveTerminal(pc::ConsoleCharset charset) {
  std::string reset = "\x1b[0m\x1b[?7h\x1b[?25h";
  reset += charset == pc::ConsoleCharset::Utf8 ? "\x1b[?1049l" : "\r\n";
  ssize_t ignored = ::write(STDOUT_FILENO, reset.data(), reset.size());
  (void)ignored;
  if (rawSet) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  rawSet = false;
}

// Keys typed here may be a password: they go only to a door of this user or of root. In a
// directory that others can write to, anyone could put a socket under the name first.
bool SocketFileTrusted(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;  // connect says why
  if (!S_ISSOCK(st.st_mode)) {
    std::fprintf(stderr, "voxasysop: %s is not a socket; not attaching\n", path.c_str());
    return false;
  }
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    std::fprintf(stderr, "voxasysop: %s belongs to user %u, not to you or root; not attaching\n",
                 path.c_str(), unsigned(st.st_uid));
    return false;
  }
  return true;
}

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "voxasysop: socket name too long: %s\n", path.c_str());
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "voxasysop: cannot attach to %s: %s\n", path.c_str(),
                 std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  uid_t peer = uid_t(-1);
  if (!pc::SocketPeerTrusted(fd, peer)) {
    std::fprintf(stderr,
                 "voxasysop: the program listening at %s runs as user %d, not as you or root; "
                 "not attaching\n",
                 path.c_str(), peer == uid_t(-1) ? -1 : int(peer));
    ::close(fd);
    return -2;
  }
  return fd;
}

// The door answers a refused client with one line and closes; anything else is the screen.
bool Refused(int fd, std::string& first) {
  pollfd p{fd, POLLIN, 0};
  const size_t prefix = std::strlen(pc::kConsoleRefused);
  char buf[512];
  while (first.size() < prefix && ::poll(&p, 1, kRefusalWaitMs) > 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    first.append(buf, size_t(n));
  }
  if (first.compare(0, prefix, pc::kConsoleRefused) != 0) return false;
  while (first.find('\n') == std::string::npos && ::poll(&p, 1, kRefusalWaitMs) > 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    first.append(buf, size_t(n));
  }
  size_t end = first.find_first_of("\r\n");
  std::fprintf(stderr, "voxasysop: %s\n", first.substr(0, end).c_str());
  return true;
}

// Keys up to the detach key go to the door; false once the sysop detached.
bool PassKeys(int sock, const char* buf, size_t n, bool& ok) {
  const char* stop = static_cast<const char*>(std::memchr(buf, kDetachKey, n));
  size_t pass = stop ? size_t(stop - buf) : n;
  ok = pc::WriteFully(sock, buf, pass);
  return stop == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argc > 0 && argv[0][0] ? argv[0] : "voxasysop";
  std::string path;
  if (argc > 1) path = argv[1];
  if (path == "--version") {
    std::fputs(VersionLine("voxasysop").c_str(), stdout);
    return 0;
  }
  bool help = path == "-h" || path == "--help";
  if (path.empty())
    if (const char* env = std::getenv("VOXA_CONSOLE_SOCKET")) path = env;
  if (argc > 2 || path.empty() || help) {
    std::fprintf(help ? stdout : stderr,
                 "usage: %s [SOCKET]   (default: $VOXA_CONSOLE_SOCKET)\n"
                 "       %s --help | --version\n"
                 "Shows the door's local screen and passes your keys to it; Ctrl-] detaches.\n",
                 self, self);
    return help ? 0 : 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  if (!SocketFileTrusted(path)) return 4;
  int sock = Connect(path);
  if (sock == -2) return 4;
  if (sock < 0) return 1;

  pc::ConsoleCharset charset = pc::ConsoleCharsetFromEnvironment();
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  std::string hello = std::string(pc::kConsoleHello) + " " +
                      (charset == pc::ConsoleCharset::Utf8 ? "utf8" : "cp437") + " " +
                      std::to_string(size.ws_row) + " " + std::to_string(size.ws_col) + "\n";
  // A door that refuses this client may close before the hello is written: its refusal line
  // is still waiting to be read, and it is the reason to report.
  bool helloSent = pc::WriteFully(sock, hello.data(), hello.size());
  std::string first;
  if (Refused(sock, first)) return 3;
  if (!helloSent) {
    std::fprintf(stderr, "voxasysop: the door closed the connection\n");
    return 1;
  }

  struct sigaction stop {};
  stop.sa_handler = NoteStop;
  ::sigemptyset(&stop.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &stop, nullptr);
  TakeTerminal();
  bool ok = pc::WriteFully(STDOUT_FILENO, first.data(), first.size());
  bool attached = ok, doorEnded = false;
  char buf[4096];
  while (attached && !stopSignal) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sock, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(sock, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR)) {
        doorEnded = true;
        break;
      }
      if (n > 0 && !pc::WriteFully(STDOUT_FILENO, buf, size_t(n))) break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
      if (n > 0) attached = PassKeys(sock, buf, size_t(n), ok);
      if (!ok) {
        doorEnded = true;
        break;
      }
    }
  }
  ::close(sock);
  GiveTerminal(charset);
  std::fprintf(stderr, doorEnded ? "voxasysop: the door closed its console\n"
                                 : "voxasysop: detached; the door runs on\n");
  return 0;
}
