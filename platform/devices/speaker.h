// Channel 2 of the interval timer and the speaker gate at 61h: the local beep's hardware.
#pragma once
#include <cstdint>

#include "platform/devices/port_device.h"

namespace pc {

constexpr uint16_t kPortPitChannel2 = 0x42;
constexpr uint16_t kPortPitControl = 0x43;
constexpr uint16_t kPortSpeakerGate = 0x61;  // bit 0 timer 2 gate, bit 1 speaker data

struct SpeakerState {
  bool sounding = false;
  uint16_t divisor = 0;
  uint64_t soundings = 0;  // times the speaker was switched on since the reset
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

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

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

}  // namespace pc
