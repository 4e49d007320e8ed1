#include "drivers/screen/beep.h"

#include <chrono>

#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace {

constexpr uint8_t kPitChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr uint8_t kSpeakerGateAndData = 0x03;
constexpr uint16_t kHighToneDivisor = 0x0F00;  // about 311 Hz
constexpr uint16_t kLowToneDivisor = 0x2800;   // about 117 Hz
constexpr uint8_t kBell = 0x07;

// The busy loops of the original (21,521 steps on, 2 x 65,536 steps between) depend on the
// processor; on a PC of its day they came to roughly these lengths.
constexpr auto kToneLength = std::chrono::milliseconds(80);
constexpr auto kPauseLength = std::chrono::milliseconds(160);

// Waits through safe points so the console can sound the speaker and interrupts still run.
void Hold(std::chrono::steady_clock::duration length) {
  const auto until = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < until) pc::SafePoint();
}

void Tone(uint16_t divisor) {
  pc::outb(pc::kPortPitControl, kPitChannel2SquareWave);
  pc::outb(pc::kPortPitChannel2, uint8_t(divisor & 0xFF));
  pc::outb(pc::kPortPitChannel2, uint8_t(divisor >> 8));
  const uint8_t gate = pc::inb(pc::kPortSpeakerGate);
  pc::outb(pc::kPortSpeakerGate, gate | kSpeakerGateAndData);
  Hold(kToneLength);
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
      Hold(kPauseLength);
      Tone(kLowToneDivisor);
      return;
  }
}
