// The I/O port bus: device models answer inb/outb at the port numbers they claim; the
// display status port and the speaker are built in.
#pragma once
#include <cstdint>

#include "platform/devices/port_device.h"
#include "platform/devices/speaker.h"

namespace pc {

// Claims ports first..first+count-1 for a device; a later claim of the same port wins.
void MapPorts(uint16_t first, uint16_t count, PortDevice* device);
void UnmapPorts(PortDevice* device);

// Both are safe points. A port nobody answers reads FFh, as on an empty ISA bus.
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// The built-in speaker as the timer channel 2 and gate leave it (for tests and the console's
// bell).
SpeakerState Speaker();

// Power-on bus: only the built-in devices (display status, timer channel 2, speaker gate).
void ResetPorts();

}  // namespace pc
