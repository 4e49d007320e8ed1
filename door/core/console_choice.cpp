#include "door/core/console_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "platform/console/console.h"
#include "platform/console/console_socket.h"
#include "platform/console/sysop_shell.h"
#include "platform/lines/line_config.h"
#include "platform/machine/dos.h"
#include "platform/machine/fd_io.h"
#include "platform/machine/world.h"

namespace {

enum class ConsoleKind { Headless, OwnTerminal, NamedTerminal, Socket };

struct Choice {
  ConsoleKind kind = ConsoleKind::Headless;
  // The named terminal stays open for the rest of the run; the console writes to it until exit.
  pc::OwnedFd namedTerminal;
  // A named terminal that could not be taken, reported once.
  std::string failed;
  // Nothing chosen; the console lets go of a named terminal while it is still open.
  void Reset() {
    if (namedTerminal.Valid()) pc::ConsoleDetach();
    *this = Choice();
  }
};

Choice& TheChoice() {
  return pc::The<Choice, pc::ResetOrder::Door>();
}

bool AttachNamed(const std::string& path) {
  pc::OwnedFd& namedTerminal = TheChoice().namedTerminal;
  namedTerminal.Reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!namedTerminal.Valid()) {
    std::fprintf(stderr, "Console terminal %s cannot be opened: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (!::isatty(namedTerminal.Get())) {
    std::fprintf(stderr, "Console terminal %s is not a terminal\n", path.c_str());
    namedTerminal.Reset();
    return false;
  }
  return pc::ConsoleAttach(namedTerminal.Get(), namedTerminal.Get());
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One socket per node, so doors of several nodes sharing a directory do not meet.
std::string DefaultSocketPath() {
  return NodeFilePath("voxa-node" + std::to_string(DoorInt(door.nodeNumber)) + ".sock");
}

std::string WithProcessId(const std::string& path) {
  const std::string suffix = ".sock";
  std::string pid = "-" + std::to_string(::getpid());
  if (path.size() > suffix.size() &&
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
    return path.substr(0, path.size() - suffix.size()) + pid + suffix;
  return path + pid;
}

void Use(ConsoleKind chosen) {
  if (chosen != ConsoleKind::Socket) pc::ConsoleSocketClose();
  if (chosen == ConsoleKind::Headless) pc::ConsoleHeadless();
  TheChoice().kind = chosen;
}

void OfferSocket() {
  std::string path = Setting("VOXA_CONSOLE_SOCKET");
  if (path == "none") return Use(ConsoleKind::Headless);
  if (path.empty()) path = DefaultSocketPath();
  // A client attached before the drop file was read stays attached.
  if (TheChoice().kind != ConsoleKind::Socket) pc::ConsoleHeadless();
  std::string whose = "node " + std::to_string(DoorInt(door.nodeNumber));
  std::string error;
  if (pc::ConsoleSocketOpen(path, error, whose)) {
    TheChoice().kind = ConsoleKind::Socket;
    return;
  }
  // An orphan door of this node (its host never ended it) still holds the name: this door's
  // console goes beside it under a name that carries the process id.
  if (pc::ConsoleSocketHeld(path)) {
    std::string own = WithProcessId(path);
    std::string ownError;
    if (pc::ConsoleSocketOpen(own, ownError, whose)) {
      std::string said = error + "; this door's console socket is " + own;
      std::fprintf(stderr, "%s\n", said.c_str());
      LogNote(said);
      TheChoice().kind = ConsoleKind::Socket;
      return;
    }
    error = ownError;
  }
  std::string said = error + "; the door runs without a console socket";
  std::fprintf(stderr, "%s\n", said.c_str());
  LogNote(said);
  Use(ConsoleKind::Headless);
}

// A caller on standard input/output owns it: the sysop's screen must never reach the line. A
// local caller is at this terminal only by the LOCAL switch (the drop file's word alone serves
// the caller on standard input/output).
bool OwnTerminalFree() {
  if (!CallerIsRemote() && !door.localSwitch) return false;
  bool callerOnStdio = CallerIsRemote() && pc::PortUsesStandardIo(DoorInt(door.comPort));
  return !callerOnStdio && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

// Taken once: early when it can be, then kept; a terminal that failed is reported once.
bool TakeNamed(const std::string& named) {
  std::string& failed = TheChoice().failed;
  if (TheChoice().kind == ConsoleKind::NamedTerminal && pc::ConsoleAttached()) return true;
  if (named == failed) return false;
  if (AttachNamed(named)) return true;
  failed = named;
  return false;
}

}  // namespace

std::string NodeFilePath(const std::string& name) {
  std::string dir = ".";
  if (char* cwd = ::getcwd(nullptr, 0)) {
    dir = cwd;
    std::free(cwd);
  }
  if (!door.dropFilePath.empty()) {
    std::string drop = pc::DosResolvePath(door.dropFilePath);
    size_t slash = drop.rfind('/');
    if (slash != std::string::npos) dir = slash == 0 ? "/" : drop.substr(0, slash);
  }
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

void ChooseConsoleEarly() {
  std::string named = Setting("VOXA_CONSOLE_TTY");
  if (!named.empty() && named != "none" && TakeNamed(named)) Use(ConsoleKind::NamedTerminal);
}

void ChooseConsole() {
  std::string named = Setting("VOXA_CONSOLE_TTY");
  if (named == "none") return Use(ConsoleKind::Headless);
  if (!named.empty() && TakeNamed(named)) return Use(ConsoleKind::NamedTerminal);
  if (OwnTerminalFree()) {
    pc::ConsoleAttach(STDIN_FILENO, STDOUT_FILENO);
    return Use(ConsoleKind::OwnTerminal);
  }
  OfferSocket();
}

void EndStartup(int exitCode) {
  // Before the drop file is read nobody is known to be on standard input/output; whoever is at
  // that terminal reads the failure there today already, on standard error.
  if (!pc::ConsoleAttached() && Setting("VOXA_CONSOLE_TTY") != "none" && OwnTerminalFree()) {
    pc::ConsoleAttach(STDIN_FILENO, STDOUT_FILENO);
    TheChoice().kind = ConsoleKind::OwnTerminal;
  }
  pc::ConsoleDetachLeavingFrame();
  pc::DosExit(exitCode);
}

bool SysopShellAvailable() {
  switch (TheChoice().kind) {
    case ConsoleKind::OwnTerminal:
    case ConsoleKind::NamedTerminal:
      return pc::ConsoleAttached();
    case ConsoleKind::Socket:
      return pc::ConsoleSocketAttached();
    case ConsoleKind::Headless:
      break;
  }
  return false;
}

int RunSysopShell() {
  if (!SysopShellAvailable()) return -1;
  std::string shell = Setting("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  switch (TheChoice().kind) {
    case ConsoleKind::OwnTerminal:
      return pc::TerminalShell(STDIN_FILENO, shell);
    case ConsoleKind::NamedTerminal:
      return pc::TerminalShell(TheChoice().namedTerminal.Get(), shell);
    case ConsoleKind::Socket:
      return pc::ConsoleSocketShell(shell);
    case ConsoleKind::Headless:
      break;
  }
  return -1;
}
