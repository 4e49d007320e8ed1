#include "platform/console/sysop_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "platform/console/console.h"
#include "platform/console/console_socket.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/dos_exec.h"
#include "platform/machine/fd_io.h"
#include "platform/machine/interrupts.h"

namespace pc {
namespace {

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
  ClockMayHaveMoved();
  try {
    DosTerminateEvent(code < 0 ? 0 : code);
  } catch (const ProgramExit&) {
  }
}

enum class RelayEnd { ShellDone, ClientGone };

// Bytes both ways between the client and the shell's pseudo-terminal until the shell has
// ended (a job it left running in the background keeps the terminal open, but not the door
// waiting) or the client went away. code is the shell's exit code once it was reaped.
RelayEnd Relay(int client, int master, pid_t shell, std::optional<int>& code) {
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
      lastWordsUntil = SteadyMs() + kReapCheckMs;
    }
    if (reaped && (ready == 0 || SteadyMs() >= lastWordsUntil)) return RelayEnd::ShellDone;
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
  uint64_t end = SteadyMs() + kSettleMs;
  for (uint64_t now = SteadyMs(); now < end; now = SteadyMs()) {
    WakeBy(double(end - now) / 1000);
    SafePoint();
  }
}

}  // namespace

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
  int rows = 0, cols = 0;
  int client = ConsoleSocketClient(rows, cols);
  if (client < 0) return -1;
  winsize size{};
  size.ws_row = uint16_t(rows);
  size.ws_col = uint16_t(cols);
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
      std::optional<int> reaped;
      clientStayed = Relay(client, master, pid, reaped) == RelayEnd::ShellDone;
      // Closing the master hangs the shell (and what it left running) up.
      ::close(master);
      master = -1;
      if (!reaped) {
        if (!clientStayed) ::kill(-pid, SIGHUP);
        reaped = WaitFor(pid);
      }
      code = *reaped;
    }
  }
  if (master >= 0) ::close(master);
  TerminateEvent(code);
  ConsoleInvalidate();
  ConsoleResume();
  if (!clientStayed) ConsoleSocketClientGone();
  return code;
}

}  // namespace pc
