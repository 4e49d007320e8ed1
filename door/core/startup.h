// Door start-up: the command line, the door configuration, the drop file, the console.
#pragma once

#include <string>

// The command line in the DOS form (DOORCONF [SWITCH...]) or the native one of Linux doors
// (-d DROPFILE [-n NODE] [DOORCONF] [SWITCH...]); switches are whole words.
void DoorStartup();
// The name the program was started by, for its usage line.
void SetProgramName(const std::string& name);

// The local login at the console, in place of a drop file (the LOCAL switch).
void ReadLocalLogin();
