#include "platform/ports.h"

#include <array>

#include "platform/interrupts.h"

namespace pc {
namespace {

// Display status port of a CGA or MDA. Every read advances the beam a little, so a program
// that waits for a retrace edge sees it within two reads.
class DisplayStatus : public PortDevice {
 public:
  static constexpr uint8_t kStatusDisplayOff = 0x01;
  static constexpr uint8_t kStatusVerticalRetrace = 0x08;

  uint8_t In(uint16_t) override {
    ++reads_;
    uint8_t value = (reads_ & 1) ? kStatusDisplayOff : 0;
    if ((reads_ & 0x3F) >= 0x3C) value |= kStatusVerticalRetrace | kStatusDisplayOff;
    return value;
  }
  void Out(uint16_t, uint8_t) override {}

 private:
  uint32_t reads_ = 0;
};

// Channel 2 of the 8253 as far as the speaker needs it, and the gate at 61h.
class SpeakerTimer : public PortDevice {
 public:
  static constexpr uint8_t kControlChannelMask = 0xC0;
  static constexpr uint8_t kControlChannel2 = 0x80;
  static constexpr uint8_t kControlAccessMask = 0x30;
  static constexpr uint8_t kAccessLow = 0x10;
  static constexpr uint8_t kAccessHigh = 0x20;
  static constexpr uint8_t kAccessLowHigh = 0x30;
  static constexpr uint8_t kGateTimer2 = 0x01;
  static constexpr uint8_t kGateSpeakerData = 0x02;

  enum class Load { Low, High };

  uint8_t In(uint16_t port) override {
    switch (port) {
      case kPortSpeakerGate:
        return gate_;
      case kPortPitChannel2:
        return uint8_t(divisor_ & 0xFF);
      default:
        return 0xFF;  // the control register is write-only
    }
  }

  void Out(uint16_t port, uint8_t value) override {
    switch (port) {
      case kPortPitControl:
        if ((value & kControlChannelMask) != kControlChannel2) return;  // channels 0-1: no model
        access_ = value & kControlAccessMask;
        next_ = access_ == kAccessHigh ? Load::High : Load::Low;
        break;
      case kPortPitChannel2:
        if (next_ == Load::Low) {
          divisor_ = uint16_t((divisor_ & 0xFF00) | value);
          if (access_ == kAccessLowHigh) next_ = Load::High;
        } else {
          divisor_ = uint16_t((divisor_ & 0x00FF) | value << 8);
          if (access_ == kAccessLowHigh) next_ = Load::Low;
        }
        break;
      case kPortSpeakerGate: {
        bool was = Sounding();
        gate_ = value;
        if (!was && Sounding()) ++soundings_;
        break;
      }
      default:
        break;
    }
  }

  bool Sounding() const {
    return (gate_ & (kGateTimer2 | kGateSpeakerData)) == (kGateTimer2 | kGateSpeakerData);
  }
  SpeakerState State() const { return {Sounding(), divisor_, soundings_}; }

 private:
  uint8_t gate_ = 0;
  uint8_t access_ = kAccessLowHigh;
  Load next_ = Load::Low;
  uint16_t divisor_ = 0;
  uint64_t soundings_ = 0;
};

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
