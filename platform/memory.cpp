/*
 * Keeps the PC's memory in one flat array and turns each segment:offset pair into an index, so
 * bytes, words and direct pointers all see the same storage. Words are made of two byte accesses,
 * low byte first. The reset goes through the same calls to fill in the BIOS data area and blank
 * both text screens.
 */
#include "platform/memory.h"

#include <array>
#include <cstring>

namespace pc {
namespace {
std::array<uint8_t, kMemorySize> ram;
}

uint8_t* MemoryAt(uint16_t seg, uint16_t off) {
  return &ram[Linear(seg, off) % kMemorySize];
}
uint8_t PeekByte(uint16_t seg, uint16_t off) {
  return *MemoryAt(seg, off);
}
void PokeByte(uint16_t seg, uint16_t off, uint8_t value) {
  *MemoryAt(seg, off) = value;
}
uint16_t PeekWord(uint16_t seg, uint16_t off) {
  // The offset wraps within the segment: a word at offset FFFFh takes its high byte from offset 0
  // of the same segment.
  return uint16_t(PeekByte(seg, off) | PeekByte(seg, uint16_t(off + 1)) << 8);
}
void PokeWord(uint16_t seg, uint16_t off, uint16_t value) {
  PokeByte(seg, off, value & 0xFF);
  PokeByte(seg, uint16_t(off + 1), value >> 8);
}

void ResetMemory() {
  ram.fill(0);
  PokeWord(kBiosDataSeg, kBdaComBases + 0, 0x3F8);
  PokeWord(kBiosDataSeg, kBdaComBases + 2, 0x2F8);
  // Floppy fitted, colour 80x25 (bits 4-5 = 10b), two serial ports (bits 9-11).
  PokeWord(kBiosDataSeg, kBdaEquipment, 0x0421);
  PokeByte(kBiosDataSeg, kBdaVideoMode, 3);
  PokeWord(kBiosDataSeg, kBdaScreenColumns, kScreenCols);
  PokeWord(kBiosDataSeg, kBdaCrtcPort, 0x3D4);
  PokeWord(kBiosDataSeg, kBdaPageSize, kVideoPageBytes);
  PokeByte(kBiosDataSeg, kBdaLastRow, kScreenRows - 1);
  for (uint16_t seg : {kVideoSegMono, kVideoSegColour}) {
    for (uint32_t i = 0; i < uint32_t{kVideoPageBytes} * kVideoPages; i += 2) {
      PokeByte(seg, uint16_t(i), ' ');
      PokeByte(seg, uint16_t(i + 1), 0x07);
    }
  }
}

namespace {
// The program starts on a PC that has been switched on, as the door expects.
struct PowerOn {
  PowerOn() { ResetMemory(); }
} powerOn;
}  // namespace

}  // namespace pc
