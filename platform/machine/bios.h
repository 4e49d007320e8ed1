// BIOS services: video (INT 10h), keyboard (INT 16h), system configuration (INT 15h).
#pragma once
#include <cstdint>

#include "platform/devices/memory.h"

namespace pc {

// Rows and columns are 0-based, as the BIOS takes them.
void BiosSetCursor(uint8_t page, uint8_t row, uint8_t col);
void BiosGetCursor(uint8_t page, uint8_t& row, uint8_t& col);
// Scrolls the rectangle up (or down) by lines, filling with blanks of attr; lines 0 clears it.
void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);
void BiosScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
// Teletype output of one character; only the bell (07h) is used by the door.
void BiosTeletype(uint8_t ch);
// INT 10h AH=12h BL=10h. false when no EGA/VGA answers.
bool BiosEgaInfo(uint8_t& memory, uint8_t& monochrome);
// INT 15h AH=C0h. false when the call is unsupported; model 0xFC with submodel 4 or above,
// or 0xF8, is a PS/2 with Micro Channel.
bool BiosSystemConfig(uint8_t& model, uint8_t& submodel, uint8_t& feature1);

// Keyboard: key codes are scan << 8 | character; extended keys have character 0
// (F1-F10 scan 59-68, Alt-N 49, Alt-X 45).
bool BiosKeyAvailable();
uint16_t BiosPeekKey();           // 0 when none waits
uint16_t BiosReadKey();           // waits (through safe points) until a key arrives
void BiosPushKey(uint16_t code);  // the console and tests fill the keyboard buffer
void BiosFlushKeys();
// The keyboard buffer holds 15 keys, as the BIOS's does; a push into a full buffer is lost.
constexpr int kKeyBufferSize = 15;
int BiosKeyRoom();

// Times the teletype rang the bell since the reset (the console rings the terminal's).
uint64_t BiosBells();

// Power-on keyboard and video state (memory itself is reset by ResetMemory).
void ResetBios();

}  // namespace pc
