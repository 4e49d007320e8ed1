// The I/O port bus: device models answer inb/outb at the port numbers they claim; the
// display status port and the speaker are built in.
#pragma once
#include <cstdint>

#include "platform/devices/port_device.h"
#include "platform/devices/speaker.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace pc {

// Claims ports first..first+count-1 for a device; a later claim of the same port wins.
void MapPorts(uint16_t first, uint16_t count, PortDevice* device);
void UnmapPorts(PortDevice* device);

// The ports of the device that answered last: a driver's accesses come in runs on one device
// (a UART's registers, byte after byte), so that one is asked first.
struct LastPortRange {
  uint32_t first = 0, count = 0;
  PortDevice* device = nullptr;
  bool Holds(uint16_t port) const { return uint32_t(port) - first < count; }
};
inline LastPortRange& TheLastPortRange() {
  return The<LastPortRange, ResetOrder::Ports>();
}
// The device at a port outside the last range, which it then becomes; nullptr for none.
PortDevice* LookUpPort(uint16_t port);

// The bus as a handler's service loop reaches it: the processor's flags and the last range
// found once for the loop, not at every access (a record's place stands for the run; a reset
// refills it in place). Each access is a safe point, as inb and outb are. A port nobody
// answers reads FFh, as on an empty ISA bus.
class PortBus {
 public:
  uint8_t In(uint16_t port) const {
    SafePoint(processor_);
    if (last_.Holds(port)) return last_.device->In(port);
    PortDevice* d = LookUpPort(port);
    return d ? d->In(port) : 0xFF;
  }
  void Out(uint16_t port, uint8_t value) const {
    SafePoint(processor_);
    if (last_.Holds(port)) return last_.device->Out(port, value);
    if (PortDevice* d = LookUpPort(port)) d->Out(port, value);
  }

 private:
  const ProcessorState& processor_ = TheProcessor();
  const LastPortRange& last_ = TheLastPortRange();
};

inline uint8_t inb(uint16_t port) {
  return PortBus().In(port);
}
inline void outb(uint16_t port, uint8_t value) {
  PortBus().Out(port, value);
}

// The built-in speaker as the timer channel 2 and gate leave it (for tests and the console's
// bell).
SpeakerState Speaker();

// Power-on bus: only the built-in devices (display status, timer channel 2, speaker gate).
void ResetPorts();

}  // namespace pc
