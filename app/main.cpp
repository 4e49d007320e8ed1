// The door a BBS runs: VOXA900 ONLINE.
#include <cstdio>
#include <string>

#include "app/main_menu.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  pc::DosSetCommandLine(tail);
  try {
    RunDoor();
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  } catch (const pc::RuntimeError& failure) {
    // Only start-up runs before the door's own trap; report it the way the run-time would.
    std::fprintf(stderr, "Run-time error %d: %s\n", failure.number(), failure.what());
    pc::DosRunAtExit();
    return 1;
  }
}
