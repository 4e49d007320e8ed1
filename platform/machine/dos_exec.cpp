#include "platform/machine/dos_exec.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"

namespace pc {

namespace {

constexpr uint16_t kDosExec = 0x4B00;
constexpr uint16_t kDosTerminate = 0x4C00;

}  // namespace

void DosLoadEvent() {
  Regs r;
  r.ax = kDosExec;
  CallVector(kVecDosFunction, r);
}

void DosTerminateEvent(int code) {
  Regs r;
  r.ax = uint16_t(kDosTerminate | (code & 0xFF));
  CallVector(kVecDosFunction, r);
}

void DosTerminateInterrupt() {
  Regs r;
  CallVector(kVecDosTerminate, r);
}

int DosExec(const std::string& command) {
  DosLoadEvent();
  int code = -1;
  pid_t pid = fork();
  if (pid == 0) {
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) tty = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (tty >= 0) {
      dup2(tty, STDIN_FILENO);
      dup2(tty, STDOUT_FILENO);
      dup2(tty, STDERR_FILENO);
    }
    const char* shell = std::getenv("SHELL");
    if (!shell || !*shell) shell = "/bin/sh";
    if (command.empty())
      execl(shell, shell, "-i", static_cast<char*>(nullptr));
    else
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ClockMayHaveMoved();
  }
  // The child's end is a terminate one level down, also when it never started. DOS's own
  // handler ends whoever terminates: here that is the child, not the door.
  try {
    DosTerminateEvent(code < 0 ? 0 : code);
  } catch (const ProgramExit&) {
  }
  return code;
}

}  // namespace pc
