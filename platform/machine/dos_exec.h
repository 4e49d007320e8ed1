// Running a program as DOS's EXEC does: its load (function 4B00h) and its end (function 4Ch)
// pass through the DOS-function vector, so resident hooks (the serial driver's) see a child
// come and go; the program's own end is a terminate at depth 0.
#pragma once
#include <string>

namespace pc {

// Runs a command through the shell (an interactive shell when command is empty) on the
// sysop's terminal (/dev/tty, else /dev/null), never on standard input/output, which may be
// the caller's line. Returns the child's exit code, -1 when it could not be started.
int DosExec(const std::string& command);

// The two events on their own, for code that runs the child itself.
void DosLoadEvent();
void DosTerminateEvent(int code);
// INT 20h: the program-terminate interrupt as an old program ends.
void DosTerminateInterrupt();

}  // namespace pc
