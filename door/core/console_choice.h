// Which terminal the local screen and keyboard are: decided once the drop file has told whether
// the caller is local or on standard input/output.
//
// The console is, in this order:
//   - the terminal VOXA_CONSOLE_TTY names (for example /dev/pts/3); "none" keeps the console
//     headless whatever else holds;
//   - the door's own terminal, when standard input/output are one and the caller is not on
//     them (a local caller, or one on a serial device or an inherited descriptor);
//   - otherwise a Unix-domain socket that the sysop attaches to with voxasysop:
//     VOXA_CONSOLE_SOCKET names it ("none": no socket); by default it is
//     "voxa-node<N>.sock" beside the drop file (in the current directory without one).
// Without any of them the door runs headless and no sysop key ever arrives.
#pragma once
#include <string>

// Where a file of this node goes: beside the drop file (in the current directory without one).
std::string NodeFilePath(const std::string& name);

// The named terminal is the console whatever the drop file says, so it is taken before the
// command line is checked; the door's own terminal waits for the drop file.
void ChooseConsoleEarly();
void ChooseConsole();
// A start-up failure: the console shows the local screen and leaves it on the terminal, which
// is the door's own terminal when nothing else was chosen and the caller is not known to be on
// it; then the program ends with exitCode.
[[noreturn]] void EndStartup(int exitCode);

// Whether a sysop terminal is there for the shell key: the console's terminal, or a client
// attached to the console socket.
bool SysopShellAvailable();
// Runs the sysop's shell ($SHELL, else /bin/sh) on the console's terminal and waits for it;
// its exit code, -1 when no shell could run.
int RunSysopShell();
