// The door a BBS runs: VOXA900 ONLINE.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_menu.h"
#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/startup.h"
#include "platform/machine/dos.h"
#include "platform/machine/signals.h"

int main(int argc, char** argv) {
  // First of all: a BBS may hang up in the door's first milliseconds, also in local mode.
  pc::InstallSignalHandlers();
  int code = kExitServed;
  if (AnswerProgramQuery(argc, argv, code)) return code;
  if (argc > 0 && argv[0]) SetProgramName(argv[0]);
  pc::DosSetArguments(std::vector<std::string>(argv + 1, argv + argc));
  try {
    RunDoor();
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  } catch (const pc::RuntimeError& failure) {
    // Only start-up runs before the door's own trap; report it the way the run-time would.
    std::fprintf(stderr, "Run-time error %d: %s\n", failure.number(), failure.what());
    LogNoteFailure(std::string("Run-time error ") + std::to_string(failure.number()) + ": " +
                   failure.what());
    code = kExitStartupFailed;
  }
  LogProgramEnd(code);
  // The drivers put vectors, the UART and the terminal back before the program ends.
  pc::DosRunAtExit();
  return code;
}
