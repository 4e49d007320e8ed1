#include "platform/devices/display_status.h"

namespace pc {

uint8_t DisplayStatus::In(uint16_t) {
  ++reads_;
  uint8_t value = (reads_ & 1) ? kStatusDisplayOff : 0;
  if ((reads_ & 0x3F) >= 0x3C) value |= kStatusVerticalRetrace | kStatusDisplayOff;
  return value;
}

}  // namespace pc
