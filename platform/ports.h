// The I/O port bus: device models answer inb/outb at the port numbers they claim.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t kPortPitChannel2 = 0x42;
constexpr uint16_t kPortPitControl = 0x43;
constexpr uint16_t kPortSpeakerGate = 0x61;  // bit 0 timer 2 gate, bit 1 speaker data
constexpr uint16_t kPortCgaStatus = 0x3DA;   // bit 0 display enable off, bit 3 vertical retrace
constexpr uint16_t kPortMdaStatus = 0x3BA;

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Claims ports first..first+count-1 for a device; a later claim of the same port wins.
void MapPorts(uint16_t first, uint16_t count, PortDevice* device);
void UnmapPorts(PortDevice* device);

// Both are safe points. A port nobody answers reads FFh, as on an empty ISA bus.
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// The speaker as the timer channel 2 and gate leave it (for tests and the console's bell).
struct SpeakerState {
  bool sounding = false;
  uint16_t divisor = 0;
  uint64_t soundings = 0;  // times the speaker was switched on since the reset
};
SpeakerState Speaker();

// Power-on bus: only the built-in devices (display status, timer channel 2, speaker gate).
void ResetPorts();

}  // namespace pc
