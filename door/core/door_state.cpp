#include "door/core/door_state.h"

#include "drivers/util/number_text.h"

DoorState door;

void ResetDoorState() {
  door = DoorState{};
}

int16_t DoorInt(float value) {
  return WholeValue<int16_t>(value);
}
