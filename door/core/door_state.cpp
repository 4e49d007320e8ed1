#include "door/core/door_state.h"

#include "drivers/util/number_text.h"
#include "platform/machine/world.h"

DoorState& door = pc::The<DoorState, pc::ResetOrder::Door>();

void ResetDoorState() {
  door = DoorState();
}

int16_t DoorInt(float value) {
  return WholeValue<int16_t>(value);
}
