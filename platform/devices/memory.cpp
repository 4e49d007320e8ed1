#include "platform/devices/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/machine/world.h"

namespace pc {
namespace {

constexpr uint16_t kEquipmentVideoMask = 0x30;
constexpr uint16_t kEquipmentMono = 0x30;
constexpr uint32_t kVideoStart = Linear(kVideoSegMono, 0);
constexpr uint32_t kVideoEnd = Linear(kVideoSegColour, 0) + uint32_t{kVideoPageBytes} * kVideoPages;

// Anonymous pages read as zero until written, so only what the door touches becomes its own:
// an idle door holds the data area and the text pages, not the whole megabyte.
uint8_t* MapFirstMegabyte() {
  void* p = mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  return static_cast<uint8_t*>(p);
}

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kPages = kMemorySize / kPageBytes;
// A reset clears up to this many written pages in place; more are handed back.
constexpr size_t kClearInPlace = 8;
constexpr uint32_t kPagesBytes = uint32_t{kVideoPageBytes} * kVideoPages;
constexpr uint32_t kMonoEnd = kVideoStart + kPagesBytes;
constexpr uint32_t kColourStart = kVideoEnd - kPagesBytes;
static_assert(kVideoStart % kPageBytes == 0 && kMonoEnd % kPageBytes == 0 &&
              kVideoEnd % kPageBytes == 0 && kVideoPageBytes == kPageBytes);

// The pages from the first text page to the last, with a bit each: the text pages are both
// adapters' four, not the gap between them.
constexpr uint32_t kFirstVideoPage = kVideoStart / kPageBytes;
constexpr uint32_t kVideoPageCount = (kVideoEnd - kVideoStart) / kPageBytes;
constexpr uint16_t kTextPageBits =
    uint16_t((1u << kVideoPages) - 1) |
    uint16_t(((1u << kVideoPages) - 1) << ((kColourStart - kVideoStart) / kPageBytes));
static_assert(kVideoPageCount <= 16);

bool IsTextPage(uint32_t page) {
  return page >= kFirstVideoPage && page < kFirstVideoPage + kVideoPageCount &&
         (kTextPageBits >> (page - kFirstVideoPage) & 1);
}

struct Memory {
  uint8_t* ram = MapFirstMegabyte();
  uint64_t videoGeneration = 0;  // counts writes to the text pages
  // Pages that may differ from power-on since the last reset (text pages not yet filled aside).
  std::bitset<kPages> written;
  // Text pages that read as blank cells without holding them yet: each is filled at its first
  // touch, so a door holds the page it shows, not the eight of both adapters.
  uint16_t blankPending = kTextPageBits;
  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory() { munmap(ram, kMemorySize); }
  // In place: a fresh megabyte would cost a mapping and a fault at every page touched again.
  void Reset();
};

Memory& TheMemory() {
  return The<Memory, ResetOrder::Memory>();
}

uint8_t* Ram() {
  return TheMemory().ram;
}

uint32_t At(uint16_t seg, uint16_t off) {
  return Linear(seg, off) % kMemorySize;
}

const std::array<uint8_t, kPageBytes>& BlankPage() {
  // Blank cells, grey on black. Tests reset the machine for every case: made once and copied.
  static const std::array<uint8_t, kPageBytes> blank = [] {
    std::array<uint8_t, kPageBytes> cells{};
    for (uint32_t i = 0; i < kPageBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    return cells;
  }();
  return blank;
}

[[gnu::noinline]] void FillPendingPages(Memory& m, uint16_t bits) {
  for (uint32_t k = 0; k < kVideoPageCount; ++k) {
    if (!(bits >> k & 1)) continue;
    std::memcpy(m.ram + (kFirstVideoPage + k) * kPageBytes, BlankPage().data(), kPageBytes);
  }
  m.blankPending = uint16_t(m.blankPending & ~bits);
}

// Before [at, at + bytes) is read or written: its text pages not yet filled get their cells.
// Every access passes here, most of them to a page filled long ago: one mask test then.
inline void Touch(Memory& m, uint32_t at, uint32_t bytes) {
  if (!m.blankPending || bytes == 0) return;
  // The data area's words, the BIOS tick's among them: below the text pages.
  if (at < kVideoStart && bytes <= kVideoStart - at) return;
  uint32_t first = at / kPageBytes;
  uint32_t last = (std::min(kMemorySize - at, bytes) + at - 1) / kPageBytes;
  if (last < kFirstVideoPage || first >= kFirstVideoPage + kVideoPageCount) return;
  uint32_t lo = std::max(first, kFirstVideoPage) - kFirstVideoPage;
  uint32_t hi = std::min(last, kFirstVideoPage + kVideoPageCount - 1) - kFirstVideoPage;
  uint16_t bits = uint16_t(m.blankPending & (((1u << (hi - lo + 1)) - 1) << lo));
  if (bits) FillPendingPages(m, bits);
}

void NoteWrite(uint32_t at) {
  if (at >= kVideoStart && at < kVideoEnd) ++TheMemory().videoGeneration;
}

}  // namespace

uint8_t* MemoryAt(uint16_t seg, uint16_t off, uint32_t bytes) {
  Memory& m = TheMemory();
  uint32_t at = At(seg, off);
  NoteWrite(at);  // the caller may write through the pointer
  Touch(m, at, bytes);
  if (bytes > 0) {
    uint32_t last = (std::min(kMemorySize - at, bytes) + at - 1) / kPageBytes;
    for (uint32_t page = at / kPageBytes; page <= last; ++page) m.written.set(page);
  }
  return m.ram + at;
}
const uint8_t* MemoryView(uint16_t seg, uint16_t off, uint32_t bytes) {
  Memory& m = TheMemory();
  uint32_t at = At(seg, off);
  Touch(m, at, bytes);
  return m.ram + at;
}
uint64_t VideoGeneration() {
  return TheMemory().videoGeneration;
}
uint8_t PeekByte(uint16_t seg, uint16_t off) {
  Memory& m = TheMemory();
  uint32_t at = At(seg, off);
  Touch(m, at, 1);
  return m.ram[at];
}
void PokeByte(uint16_t seg, uint16_t off, uint8_t value) {
  Memory& m = TheMemory();
  uint32_t at = At(seg, off);
  NoteWrite(at);
  Touch(m, at, 1);
  m.written.set(at / kPageBytes);
  m.ram[at] = value;
}
// A word inside one page (the data area's, nearly always) is one access; one across a page,
// the end of the segment or of memory is two.
namespace {
bool WordSplits(uint16_t off, uint32_t at) {
  return off == 0xFFFF || at % kPageBytes == kPageBytes - 1;
}
}  // namespace
uint16_t PeekWord(uint16_t seg, uint16_t off) {
  uint32_t at = At(seg, off);
  if (WordSplits(off, at))
    return uint16_t(PeekByte(seg, off) | PeekByte(seg, uint16_t(off + 1)) << 8);
  Memory& m = TheMemory();
  Touch(m, at, 2);
  return uint16_t(m.ram[at] | m.ram[at + 1] << 8);
}
void PokeWord(uint16_t seg, uint16_t off, uint16_t value) {
  uint32_t at = At(seg, off);
  if (WordSplits(off, at)) {
    PokeByte(seg, off, value & 0xFF);
    PokeByte(seg, uint16_t(off + 1), value >> 8);
    return;
  }
  Memory& m = TheMemory();
  NoteWrite(at);
  Touch(m, at, 2);
  m.written.set(at / kPageBytes);
  m.ram[at] = uint8_t(value);
  m.ram[at + 1] = uint8_t(value >> 8);
}

uint16_t BiosVideoSegment() {
  uint16_t equipment = PeekWord(kBiosDataSeg, kBdaEquipment);
  return (equipment & kEquipmentVideoMask) == kEquipmentMono ? kVideoSegMono : kVideoSegColour;
}
uint8_t BiosActivePage() {
  return PeekByte(kBiosDataSeg, kBdaActivePage) & 7;
}
uint16_t BiosActivePageOffset() {
  return uint16_t(BiosActivePage() * kVideoPageBytes);
}

void ResetMemory() {
  TheMemory().Reset();
}

void Memory::Reset() {
  // Only the pages written since the last reset can differ from power-on. A few (the data
  // area's, mostly) are cleared in place: handed back, each would cost a system call now and a
  // fault at its next touch. Many are handed back with the rest, which clears them without
  // touching them; the text pages among them are filled again at their next touch.
  Memory& m = *this;
  std::array<uint32_t, kClearInPlace> dirty{};
  size_t count = 0;
  for (uint32_t page = 0; page < kPages && count <= kClearInPlace; ++page) {
    if (!m.written.test(page) || IsTextPage(page)) continue;
    if (count < kClearInPlace) dirty[count] = page;
    ++count;
  }
  if (count <= kClearInPlace) {
    for (size_t i = 0; i < count; ++i) std::memset(Ram() + dirty[i] * kPageBytes, 0, kPageBytes);
    for (uint32_t start : {kVideoStart, kColourStart})
      for (uint32_t at = start; at < start + kPagesBytes; at += kPageBytes)
        if (m.written.test(at / kPageBytes))
          std::memcpy(Ram() + at, BlankPage().data(), kPageBytes);
  } else {
    if (madvise(Ram(), kMemorySize, MADV_DONTNEED) != 0) std::abort();
    m.blankPending = kTextPageBits;
  }
  m.written.reset();
  ++m.videoGeneration;
  PokeWord(kBiosDataSeg, kBdaComBases + 0, 0x3F8);
  PokeWord(kBiosDataSeg, kBdaComBases + 2, 0x2F8);
  // Floppy fitted, colour 80x25 (bits 4-5 = 10b), two serial ports (bits 9-11).
  PokeWord(kBiosDataSeg, kBdaEquipment, 0x0421);
  PokeByte(kBiosDataSeg, kBdaVideoMode, 3);
  PokeWord(kBiosDataSeg, kBdaScreenColumns, kScreenCols);
  PokeWord(kBiosDataSeg, kBdaCrtcPort, 0x3D4);
  PokeWord(kBiosDataSeg, kBdaPageSize, kVideoPageBytes);
  PokeByte(kBiosDataSeg, kBdaLastRow, kScreenRows - 1);
}

namespace {
// The program starts on a PC that has been switched on, as the door expects.
struct PowerOn {
  PowerOn() { ResetMemory(); }
} powerOn;
}  // namespace

}  // namespace pc
