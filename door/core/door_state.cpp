#include "door/core/door_state.h"

#include "drivers/util/number_text.h"
#include "platform/machine/world.h"

DoorState door;

void ResetDoorState() {
  // Copied over from a fresh one, the texts and tables keep their storage: no allocation.
  static const DoorState fresh;
  door = fresh;
}

int16_t DoorInt(float value) {
  return WholeValue<int16_t>(value);
}

namespace {
// Tests and fuzz targets put this state back with the rest of the world.
[[maybe_unused]] const bool kResetRegistered =
    pc::RegisterReset(pc::ResetLayer::Door, ResetDoorState);
}  // namespace
