// Placeholder bodies; replaced by the exit unit.
#include "door/core/door_exit.h"

#include "platform/dos.h"

void DoorExit() { pc::DosExit(0); }
void WaitSeconds(float) {}
