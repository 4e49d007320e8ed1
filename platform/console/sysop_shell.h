// The sysop's shell on whichever terminal the console is: the door's own, a named one, or a
// pseudo-terminal relayed through the console socket's client.
#pragma once
#include <string>

namespace pc {

// The sysop's shell: `shell` runs interactively with its DOS load and terminate events, the
// console suspended (the terminal given back) while it runs and painted afresh afterwards.
// SIGINT and SIGQUIT of the terminal are the shell's, not the door's, while it runs.
// On a terminal (the door's own, or one named by configuration):
int TerminalShell(int fd, const std::string& shell);
// For the attached socket client: the shell gets a pseudo-terminal of the client's size,
// relayed through the socket until it ends (or the client goes away, which hangs it up).
// -1 when nobody is attached or the shell could not be started; else its exit code.
int ConsoleSocketShell(const std::string& shell);

}  // namespace pc
