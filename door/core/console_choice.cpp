#include "door/core/console_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/door_state.h"
#include "platform/console.h"
#include "platform/line_config.h"

namespace {

// The named terminal stays open for the rest of the run; the console writes to it until exit.
int namedTerminal = -1;
std::string namedPath;
bool onStandardIo = false;

bool AttachNamed(const std::string& path) {
  if (namedTerminal >= 0 && path == namedPath && pc::ConsoleAttached()) return true;
  if (namedTerminal >= 0) ::close(namedTerminal);
  namedPath.clear();
  namedTerminal = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (namedTerminal < 0) {
    std::fprintf(stderr, "Console terminal %s cannot be opened: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (!::isatty(namedTerminal)) {
    std::fprintf(stderr, "Console terminal %s is not a terminal\n", path.c_str());
    ::close(namedTerminal);
    namedTerminal = -1;
    return false;
  }
  if (!pc::ConsoleAttach(namedTerminal, namedTerminal)) return false;
  namedPath = path;
  onStandardIo = false;
  return true;
}

}  // namespace

void ChooseConsole() {
  const char* setting = std::getenv("VOXA_CONSOLE_TTY");
  std::string named = setting ? setting : "";
  if (named == "none") {
    pc::ConsoleHeadless();
    return;
  }
  if (!named.empty() && AttachNamed(named)) return;
  // A caller on standard input/output owns it: the sysop's screen must never reach the line.
  bool callerOnStdio = door.baudRate != 1 && pc::PortUsesStandardIo(DoorInt(door.comPort));
  if (!callerOnStdio && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    // Chosen again after a local login: keep the terminal rather than repaint it from scratch.
    if (onStandardIo && pc::ConsoleAttached()) return;
    onStandardIo = pc::ConsoleAttach(STDIN_FILENO, STDOUT_FILENO);
    return;
  }
  onStandardIo = false;
  pc::ConsoleHeadless();
}
