// Leaving the door.
#pragma once

[[noreturn]] void DoorExit();
void WaitSeconds(float seconds);
