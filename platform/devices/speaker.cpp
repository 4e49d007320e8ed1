/*
 * Models timer channel 2 and the speaker gate as port accesses: a control write sets which half of
 * the divisor the next data write fills, and a gate write switches the sound.
 */
#include "platform/devices/speaker.h"

namespace pc {

uint8_t SpeakerTimer::In(uint16_t port) {
  switch (port) {
    case kPortSpeakerGate:
      return gate_;
    case kPortPitChannel2:
      return uint8_t(divisor_ & 0xFF);
    default:
      return 0xFF;  // the control register is write-only
  }
}

void SpeakerTimer::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kPortPitControl:
      // Returning here keeps a half-loaded channel 2 divisor in step.
      if ((value & kControlChannelMask) != kControlChannel2) return;  // channels 0-1: no model
      access_ = value & kControlAccessMask;
      next_ = access_ == kAccessHigh ? Load::High : Load::Low;
      break;
    case kPortPitChannel2:
      if (next_ == Load::Low) {
        divisor_ = uint16_t((divisor_ & 0xFF00) | value);
        // After control B6h, data A9h then 04h gives divisor 04A9h.
        if (access_ == kAccessLowHigh) next_ = Load::High;
      } else {
        divisor_ = uint16_t((divisor_ & 0x00FF) | value << 8);
        if (access_ == kAccessLowHigh) next_ = Load::Low;
      }
      break;
    case kPortSpeakerGate: {
      bool was = Sounding();
      gate_ = value;
      // Writing 03h twice counts once.
      if (!was && Sounding()) ++soundings_;
      break;
    }
    default:
      break;
  }
}

}  // namespace pc
