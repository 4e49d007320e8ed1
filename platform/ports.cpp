/*
 * Routes port reads and writes through a table with one device pointer per port number, the
 * built-in display status and speaker models among them. A null entry reads FFh and drops writes.
 * Each read or write passes a safe point before the table is looked up.
 */
#include "platform/ports.h"

#include <array>

#include "platform/display_status.h"
#include "platform/interrupts.h"
#include "platform/speaker.h"

namespace pc {
namespace {

struct Bus {
  std::array<PortDevice*, 0x10000> devices{};
  DisplayStatus display;
  SpeakerTimer speaker;
  Bus() { Reset(); }
  void Reset() {
    devices.fill(nullptr);
    display = DisplayStatus();
    speaker = SpeakerTimer();
    devices[kPortCgaStatus] = &display;
    devices[kPortMdaStatus] = &display;
    devices[kPortPitChannel2] = &speaker;
    devices[kPortPitControl] = &speaker;
    devices[kPortSpeakerGate] = &speaker;
  }
};

Bus& TheBus() {
  // Made at first use, so a device mapped from another file's static constructor finds the table
  // ready.
  static Bus bus;
  return bus;
}

}  // namespace

void MapPorts(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < uint32_t{first} + count && p < 0x10000; ++p) {
    TheBus().devices[p] = device;
  }
}

void UnmapPorts(PortDevice* device) {
  for (auto& d : TheBus().devices) {
    if (d == device) d = nullptr;
  }
}

uint8_t inb(uint16_t port) {
  SafePoint();
  PortDevice* d = TheBus().devices[port];
  return d ? d->In(port) : 0xFF;
}

void outb(uint16_t port, uint8_t value) {
  SafePoint();
  if (PortDevice* d = TheBus().devices[port]) d->Out(port, value);
}

SpeakerState Speaker() {
  return TheBus().speaker.State();
}

void ResetPorts() {
  TheBus().Reset();
}

}  // namespace pc
