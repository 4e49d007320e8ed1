// The local beep: BIOS bell or two tones through the timer's channel 2 and the speaker gate.
#pragma once
#include <cstdint>

constexpr uint8_t kBeepBios = 0;
constexpr uint8_t kBeepSpeaker = 1;
constexpr uint8_t kBeepOff = 0xFF;

void LocalBeep(uint8_t beepMode);
