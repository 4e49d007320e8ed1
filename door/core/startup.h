// Door start-up: the command line, the door configuration, the drop file, the console.
#pragma once

void DoorStartup();
// The local login at the console, in place of a drop file (the LOCAL switch).
void ReadLocalLogin();
