// The display status port of a CGA or MDA (3DAh / 3BAh), enough for retrace waits.
#pragma once
#include <cstdint>

#include "platform/devices/port_device.h"

namespace pc {

constexpr uint16_t kPortCgaStatus = 0x3DA;  // bit 0 display enable off, bit 3 vertical retrace
constexpr uint16_t kPortMdaStatus = 0x3BA;

// Display status port of a CGA or MDA. Every read advances the beam a little, so a program
// that waits for a retrace edge sees it within two reads.
class DisplayStatus : public PortDevice {
 public:
  static constexpr uint8_t kStatusDisplayOff = 0x01;
  static constexpr uint8_t kStatusVerticalRetrace = 0x08;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t, uint8_t) override {}

 private:
  uint32_t reads_ = 0;
};

}  // namespace pc
