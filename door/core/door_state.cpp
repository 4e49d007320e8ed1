#include "door/core/door_state.h"

DoorState door;

void ResetDoorState() { door = DoorState{}; }
