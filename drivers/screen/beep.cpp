#include "drivers/screen/beep.h"

#include "platform/devices/ports.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"

namespace {

constexpr uint8_t kPitChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr uint8_t kSpeakerGateAndData = 0x03;
constexpr uint16_t kHighToneDivisor = 0x0F00;  // about 311 Hz
constexpr uint16_t kLowToneDivisor = 0x2800;   // about 117 Hz
constexpr uint8_t kBell = 0x07;

// As busy loops (21,521 steps on, 2 x 65,536 steps between) the lengths depended on the
// processor; on a PC of the time they came to roughly these.
constexpr uint64_t kToneMs = 80;
constexpr uint64_t kPauseMs = 160;

// Waits through safe points so the console can sound the speaker and interrupts still run.
// The platform clock times it, so under a test's manual clock the wait costs no real time.
void Hold(uint64_t ms) {
  pc::Clock& clock = pc::CurrentClock();
  const uint64_t until = clock.MonotonicMs() + ms;
  while (clock.MonotonicMs() < until) {
    pc::WakeAtMs(until);
    pc::WaitPoint();
  }
}

void Tone(uint16_t divisor) {
  pc::outb(pc::kPortPitControl, kPitChannel2SquareWave);
  pc::outb(pc::kPortPitChannel2, uint8_t(divisor & 0xFF));
  pc::outb(pc::kPortPitChannel2, uint8_t(divisor >> 8));
  const uint8_t gate = pc::inb(pc::kPortSpeakerGate);
  pc::outb(pc::kPortSpeakerGate, gate | kSpeakerGateAndData);
  Hold(kToneMs);
  pc::outb(pc::kPortSpeakerGate, gate);
}

}  // namespace

void LocalBeep(uint8_t beepMode) {
  switch (beepMode) {
    case kBeepOff:
      return;
    case kBeepBios:
      pc::BiosTeletype(kBell);
      return;
    default:
      Tone(kHighToneDivisor);
      Hold(kPauseMs);
      Tone(kLowToneDivisor);
      return;
  }
}
