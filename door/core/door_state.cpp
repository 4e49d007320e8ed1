#include "door/core/door_state.h"

#include <cmath>
#include <limits>

DoorState door;

void ResetDoorState() {
  door = DoorState{};
}

int16_t DoorInt(float value) {
  if (std::isnan(value)) return 0;
  float r = std::nearbyint(value);
  if (r <= float(std::numeric_limits<int16_t>::min())) return std::numeric_limits<int16_t>::min();
  if (r >= float(std::numeric_limits<int16_t>::max())) return std::numeric_limits<int16_t>::max();
  return int16_t(r);
}
