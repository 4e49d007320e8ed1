// Leaving the door.
#pragma once
#include <string>

[[noreturn]] void DoorExit();
// The closing itself failed (the drop file could not be written back): the sysop and the log
// are told what failed, and the program ends at once with the internal-error status.
[[noreturn]] void CloseFailed(const std::string& message);
void WaitSeconds(float seconds);
