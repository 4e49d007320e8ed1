// The virtual PC's first megabyte: BIOS data area and text video memory live here.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;

constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
  return (uint32_t{seg} << 4) + off;
}

// BIOS data area (segment 40h).
constexpr uint16_t kBiosDataSeg = 0x40;
constexpr uint16_t kBdaComBases = 0x00;   // four words: COM1..COM4 base addresses
constexpr uint16_t kBdaEquipment = 0x10;  // equipment word; bits 4-5 = 11b: monochrome
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaScreenColumns = 0x4A;
constexpr uint16_t kBdaPageSize = 0x4C;   // bytes per video page
constexpr uint16_t kBdaCursorPos = 0x50;  // eight words, one per page: row << 8 | col
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaCrtcPort = 0x63;   // 3B4h monochrome, 3D4h colour
constexpr uint16_t kBdaTickCount = 0x6C;  // dword, ticks since midnight
constexpr uint16_t kBdaLastRow = 0x84;    // screen rows - 1 (EGA and later)

// Text video memory: 4 pages of 4,096 bytes (80x25 cells of character + attribute).
constexpr uint16_t kVideoSegMono = 0xB000;
constexpr uint16_t kVideoSegColour = 0xB800;
constexpr uint16_t kVideoPageBytes = 4096;
constexpr int kVideoPages = 4;
constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

uint8_t PeekByte(uint16_t seg, uint16_t off);
void PokeByte(uint16_t seg, uint16_t off, uint8_t value);
uint16_t PeekWord(uint16_t seg, uint16_t off);
void PokeWord(uint16_t seg, uint16_t off, uint16_t value);
// Direct access for the video driver, which writes cells as a DOS program would. Counts as a
// write to text memory when it points there. The caller writes at most bytes from the pointer
// on (without a count, anything up to the end of memory): a reset clears what may be written.
uint8_t* MemoryAt(uint16_t seg, uint16_t off, uint32_t bytes = kMemorySize);
// The same for readers (the console, the idle rule): not counted as a write. The caller reads
// at most bytes from the pointer on.
const uint8_t* MemoryView(uint16_t seg, uint16_t off, uint32_t bytes = kMemorySize);
// Goes up with every write to text video memory (both adapters' pages), so a reader compares
// the cells only after they may have changed.
uint64_t VideoGeneration();

// The text screen the BIOS data area names: B000h when the equipment word says monochrome,
// else B800h; the active page (0-7) and its offset (page x 4,096).
uint16_t BiosVideoSegment();
uint8_t BiosActivePage();
uint16_t BiosActivePageOffset();

// Power-on state: zeroed memory, BIOS data area of a colour PC with COM1/COM2 fitted,
// blank text screen (blank, attribute 07h) on every page.
void ResetMemory();

}  // namespace pc
