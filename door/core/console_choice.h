// Which terminal the local screen and keyboard are: decided once the drop file has told whether
// the caller is local or on standard input/output.
//
// VOXA_CONSOLE_TTY names the sysop's terminal (for example /dev/pts/3) when standard
// input/output cannot be it; "none" keeps the console headless whatever else holds.
#pragma once

void ChooseConsole();
