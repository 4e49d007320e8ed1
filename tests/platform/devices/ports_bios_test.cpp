/*
 * Tests the emulated machine below the programs that use it: the port bus and its devices, the
 * first megabyte of memory, and the BIOS services built on it. Each test acts as a program would,
 * through port reads and writes, segment:offset accesses or BIOS calls, and then looks at the
 * result by another way, often at the raw bytes. The data area and text pages in memory are the
 * state the BIOS calls share, so poking one changes what a later call does. The reset tests call
 * for a fresh megabyte themselves, since their cases would otherwise see one another's writes.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/devices/display_status.h"
#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/machine/bios.h"
#include "tests/platform/platform_fixture.h"

namespace {

class PortsBiosTest : public PlatformTest {};

// Ignores the port number, so all ports of a claimed range share the one byte; a read then shows
// which device answered.
struct Latch : pc::PortDevice {
  uint8_t value = 0;
  uint8_t In(uint16_t) override { return value; }
  void Out(uint16_t, uint8_t v) override { value = v; }
};

// The claims overlap at 0x3FF, the last of the eight ports from 0x3F8. Unmapping goes by device,
// so removing the first leaves the second's port answering.
TEST_F(PortsBiosTest, EmptyBusReadsFFAndALaterClaimWins) {
  EXPECT_EQ(pc::inb(0x3F8), 0xFF);
  Latch a, b;
  pc::MapPorts(0x3F8, 8, &a);
  pc::MapPorts(0x3FF, 1, &b);
  pc::outb(0x3F8, 0x41);
  pc::outb(0x3FF, 0x42);
  EXPECT_EQ(pc::inb(0x3F8), 0x41);
  EXPECT_EQ(pc::inb(0x3FF), 0x42);
  pc::UnmapPorts(&a);
  EXPECT_EQ(pc::inb(0x3F8), 0xFF);
  EXPECT_EQ(pc::inb(0x3FF), 0x42);
}

TEST_F(PortsBiosTest, RetraceWaitsOnTheStatusPortEnd) {
  // The window driver's wait: while bit 0 is 1, then until bit 0 is 1; and a vertical one.
  for (uint16_t port : {pc::kPortCgaStatus, pc::kPortMdaStatus}) {
    // One counter runs through all three loops, so the limits are cumulative and a bit that never
    // changes fails an expectation instead of hanging the test.
    int reads = 0;
    while ((pc::inb(port) & 1) && reads < 100) ++reads;
    while (!(pc::inb(port) & 1) && reads < 200) ++reads;
    EXPECT_LT(reads, 10);
    while (!(pc::inb(port) & 8) && reads < 1000) ++reads;
    EXPECT_LT(reads, 1000);
  }
}

TEST_F(PortsBiosTest, SpeakerFollowsTimerChannelTwoAndTheGate) {
  pc::outb(pc::kPortPitControl, 0xB6);
  pc::outb(pc::kPortPitChannel2, 0x00);
  pc::outb(pc::kPortPitChannel2, 0x0F);
  // A loaded divisor alone makes no sound; the two low bits of the gate port must be set as well.
  EXPECT_FALSE(pc::Speaker().sounding);
  // The port's other bits are kept from this read, and writing the value back closes the gate
  // again.
  uint8_t gate = pc::inb(pc::kPortSpeakerGate);
  pc::outb(pc::kPortSpeakerGate, gate | 3);
  EXPECT_TRUE(pc::Speaker().sounding);
  // The divisor goes in low byte first: 0x00, then 0x0F, gives 0x0F00.
  EXPECT_EQ(pc::Speaker().divisor, 0x0F00);
  pc::outb(pc::kPortSpeakerGate, gate);
  EXPECT_FALSE(pc::Speaker().sounding);
  pc::outb(pc::kPortPitControl, 0xB6);
  pc::outb(pc::kPortPitChannel2, 0x00);
  pc::outb(pc::kPortPitChannel2, 0x28);
  pc::outb(pc::kPortSpeakerGate, gate | 3);
  pc::outb(pc::kPortSpeakerGate, gate);
  // Closing the gate leaves the divisor readable, and the count of soundings grows with each
  // opening, so a tone already over can still be checked.
  EXPECT_EQ(pc::Speaker().divisor, 0x2800);
  EXPECT_EQ(pc::Speaker().soundings, 2u);
}

TEST_F(PortsBiosTest, PowerOnDataAreaIsAColourPcWithTwoSerialPorts) {
  EXPECT_EQ(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaComBases), 0x3F8);
  EXPECT_EQ(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaComBases + 2), 0x2F8);
  EXPECT_EQ(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaScreenColumns), 80);
  // The shift binds tighter than the mask, so this takes bits 9 to 11.
  EXPECT_EQ(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaEquipment) >> 9 & 7, 2);  // serial ports
  EXPECT_EQ(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaCrtcPort), 0x3D4);
  EXPECT_EQ(pc::BiosVideoSegment(), pc::kVideoSegColour);
  uint8_t memory, mono;
  // An assertion, because the outputs are uninitialised and mean nothing if the call fails.
  ASSERT_TRUE(pc::BiosEgaInfo(memory, mono));  // an EGA/VGA: no snow waits
  EXPECT_EQ(mono, 0);
  uint8_t model, sub, feature;
  ASSERT_TRUE(pc::BiosSystemConfig(model, sub, feature));
  bool ps2 =
      model == 0xF8 || model == 0xFA || (model == 0xFC && (sub == 4 || sub == 5 || sub == 9));
  EXPECT_FALSE(ps2);
  // Monochrome equipment word switches the segment.
  pc::PokeWord(pc::kBiosDataSeg, pc::kBdaEquipment, 0x0231);
  // 0x0231 has bits 4 and 5 both set, the equipment word's code for a monochrome display.
  EXPECT_EQ(pc::BiosVideoSegment(), pc::kVideoSegMono);
}

// Returns the index of the first unequal byte, or the size of the first vector when all match. The
// second must be at least as long, as its end is not checked.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

// Writes one byte at every multiple of the step. A step of 4096 reaches each page, while 64 KB
// reaches only 16 in the megabyte.
void WriteEveryPage(uint32_t step) {
  for (uint32_t at = 0; at < pc::kMemorySize; at += step)
    pc::PokeByte(uint16_t(at >> 4), uint16_t(at & 15), 0x5A);
}

// A reset clears only the pages written since the one before, or hands every page back when
// many were: either way each write, wherever it went, is gone and the megabyte is as at power-on.
TEST_F(PortsBiosTest, AResetLeavesThePowerOnMegabyteWhereverTheWritesWent) {
  auto megabyte = [] {
    // The view is live memory, so the snapshot has to be a copy to survive later writes.
    const uint8_t* ram = pc::MemoryView(0, 0);
    return std::vector<uint8_t>(ram, ram + pc::kMemorySize);
  };
  // The reference is taken after a reset that hands back every page, so cases with few writes
  // compare the page-by-page clearing against it.
  WriteEveryPage(4096);
  pc::ResetMemory();  // every page handed back
  const std::vector<uint8_t> powerOn = megabyte();
  const struct {
    const char* what;
    void (*write)();
  } cases[] = {
      {"bytes low and at the top",
       [] {
         pc::PokeByte(0x1000, 0x0123, 1);
         pc::PokeWord(0xF000, 0xFFFE, 0xFFFF);
       }},
      {"a run across a page boundary",
       [] { std::memset(pc::MemoryAt(0x2000, 0x0FFE, 4), 0xAA, 4); }},
      {"a pointer without a count", [] { pc::MemoryAt(0x9000, 0)[0x7FFF] = 1; }},
      {"the BIOS on a page past the text pages",
       [] {
         pc::PokeByte(pc::kBiosDataSeg, pc::kBdaActivePage, 5);
         pc::BiosScrollUp(0, 0x1E, 0, 0, 24, 79);
         pc::BiosTeletype('x');
       }},
      {"the text pages",
       [] {
         pc::PokeByte(pc::kVideoSegMono, 0x3FFF, 0x70);
         std::memset(pc::MemoryAt(pc::kVideoSegColour, 0x1FF0, 32), 0x41, 32);
       }},
      {"more pages than are cleared one by one", [] { WriteEveryPage(64 * 1024); }},
      {"nothing", [] {}},
  };
  for (const auto& c : cases) {
    c.write();
    pc::ResetMemory();
    // Equality shows as an index of kMemorySize; on failure the value printed is the address of
    // the first byte left over.
    EXPECT_EQ(FirstDifference(megabyte(), powerOn), pc::kMemorySize) << c.what;
  }
}

// A text page holds its blank cells only from its first touch on: whichever access comes first
// (after the power-on or a reset that handed the pages back), the cells around it read blank.
TEST_F(PortsBiosTest, ATextPageReadsAsBlankCellsFromItsFirstTouch) {
  constexpr uint32_t kAdapterBytes = uint32_t{pc::kVideoPageBytes} * pc::kVideoPages;
  const struct {
    const char* what;
    void (*touch)();
    std::vector<uint32_t> written;  // linear addresses that hold 'A' afterwards
  } cases[] = {
      {"a byte read", [] { pc::PeekByte(pc::kVideoSegMono, 0x1001); }, {}},
      {"a view", [] { pc::MemoryView(pc::kVideoSegColour, 0x2000, 4000); }, {}},
      {"a byte written", [] { pc::PokeByte(pc::kVideoSegColour, 0x3000, 'A'); }, {0xBB000}},
      {"a run written across two pages",
       [] { std::memset(pc::MemoryAt(pc::kVideoSegMono, 0x1FFF, 2), 'A', 2); },
       {0xB1FFF, 0xB2000}},
      {"a word written across two pages",
       [] { pc::PokeWord(pc::kVideoSegMono, 0x2FFF, 0x4141); },
       {0xB2FFF, 0xB3000}},
      {"a word read across two pages", [] { pc::PeekWord(pc::kVideoSegColour, 0x0FFF); }, {}},
      {"the BIOS writing on the visible page",
       [] {
         pc::PokeByte(pc::kBiosDataSeg, pc::kBdaActivePage, 1);
         pc::BiosTeletype('A');
       },
       {0xB9000}},
  };
  for (const auto& c : cases) {
    // Repeated for each case, or pages touched by the case before would already hold their blanks.
    WriteEveryPage(4096);
    pc::ResetMemory();  // many pages written: all handed back, the text pages among them
    c.touch();
    // The scan covers both adapters, so pages the case did not touch get their first touch from
    // these reads and must come up blank too.
    for (uint32_t start : {pc::Linear(pc::kVideoSegMono, 0), pc::Linear(pc::kVideoSegColour, 0)})
      for (uint32_t at = start; at < start + kAdapterBytes; ++at) {
        bool written = std::find(c.written.begin(), c.written.end(), at) != c.written.end();
        // Both adapters start at an even address, so even bytes are characters and odd ones
        // attributes. The run from 0xB1FFF thus replaces one attribute and the next page's first
        // character.
        uint8_t want = written ? 'A' : at % 2 ? 0x07 : ' ';
        uint8_t got = pc::PeekByte(uint16_t(at >> 4), uint16_t(at & 15));
        ASSERT_EQ(got, want) << c.what << " at " << std::hex << at;
      }
  }
}

// A word is its two bytes, low first, wherever it lies: inside a page, across one, at the end
// of a segment (whose next byte is the segment's first) or of the megabyte.
TEST_F(PortsBiosTest, AWordIsItsTwoBytesAcrossPagesAndSegmentEnds) {
  // At 0x2000:0xFFFF the low byte is at 0x2FFFF and the offset wraps to 0, putting the high byte
  // at 0x20000. 0xFFFF:0x0010 adds up to 0x100000, which wraps to 0.
  const struct {
    uint16_t seg, off;
    uint32_t low, high;  // linear addresses of its bytes
  } cases[] = {
      {0x1000, 0x0010, 0x10010, 0x10011}, {0x1000, 0x0FFF, 0x10FFF, 0x11000},
      {0x2000, 0xFFFF, 0x2FFFF, 0x20000}, {0xF000, 0xFFFF, 0xFFFFF, 0xF0000},
      {0xFFFF, 0x0010, 0x00000, 0x00001},
  };
  for (const auto& c : cases) {
    pc::ResetMemory();
    pc::PokeWord(c.seg, c.off, 0x1234);
    // Reads through a segment:offset pair with an offset below 16, so the check does not rely on
    // the wrapping under test.
    auto byteAt = [](uint32_t at) { return pc::PeekByte(uint16_t(at >> 4), uint16_t(at & 15)); };
    EXPECT_EQ(byteAt(c.low), 0x34) << std::hex << c.seg << ":" << c.off;
    EXPECT_EQ(byteAt(c.high), 0x12) << std::hex << c.seg << ":" << c.off;
    EXPECT_EQ(pc::PeekWord(c.seg, c.off), 0x1234) << std::hex << c.seg << ":" << c.off;
  }
  pc::ResetMemory();
}

// Both columns are inclusive. A cell takes two bytes, character first: row 1, column 2 is at (80 +
// 2) * 2 = 164.
std::string RowText(int row, int left, int right) {
  std::string s;
  for (int c = left; c <= right; ++c) {
    s.push_back(char(pc::PeekByte(pc::kVideoSegColour, uint16_t((row * 80 + c) * 2))));
  }
  return s;
}

uint8_t AttrAt(int row, int col) {
  return pc::PeekByte(pc::kVideoSegColour, uint16_t((row * 80 + col) * 2 + 1));
}

TEST_F(PortsBiosTest, ScrollsOnlyTheRectangleAndFillsWithTheAttribute) {
  // The letters reach one cell beyond the first scrolled rectangle on every side, so a scroll that
  // strays over an edge shows. Attributes are left at 0x07.
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 6; ++c) {
      pc::PokeByte(pc::kVideoSegColour, uint16_t((r * 80 + c) * 2), uint8_t('a' + r));
    }
  }
  pc::BiosScrollUp(1, 0x1E, 1, 1, 3, 4);  // rows 1-3, columns 1-4
  EXPECT_EQ(RowText(0, 0, 5), "aaaaaa");
  EXPECT_EQ(RowText(1, 0, 5), "bccccb");
  EXPECT_EQ(RowText(2, 0, 5), "cddddc");
  // The vacated row is blank only inside the rectangle; its outer columns keep their letter and,
  // as checked below, their attribute.
  EXPECT_EQ(RowText(3, 0, 5), "d    d");
  EXPECT_EQ(AttrAt(3, 1), 0x1E);
  EXPECT_EQ(AttrAt(3, 0), 0x07);
  pc::BiosScrollDown(2, 0x70, 0, 0, 4, 5);
  EXPECT_EQ(RowText(0, 0, 5), "      ");
  // Moving down by two puts row 0 here and old row 2 in row 4; rows 0 and 1 are filled.
  EXPECT_EQ(RowText(2, 0, 5), "aaaaaa");
  EXPECT_EQ(RowText(4, 0, 5), "cddddc");
  pc::BiosScrollUp(0, 0x07, 0, 0, 24, 79);  // 0 lines: clear
  EXPECT_EQ(RowText(2, 0, 5), "      ");
}

TEST_F(PortsBiosTest, CursorLivesInTheDataAreaAndTeletypeRingsTheBell) {
  pc::BiosSetCursor(0, 12, 40);
  // The row is the high byte and the column the low one: 0x0C28.
  EXPECT_EQ(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaCursorPos), 12 << 8 | 40);
  uint8_t row, col;
  pc::BiosGetCursor(0, row, col);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 40);
  // Compared as a difference, so the test does not depend on the count starting at zero.
  uint64_t bells = pc::BiosBells();
  pc::BiosTeletype(0x07);
  EXPECT_EQ(pc::BiosBells(), bells + 1);
  pc::BiosGetCursor(0, row, col);
  EXPECT_EQ(col, 40);  // the bell does not move the cursor
}

TEST_F(PortsBiosTest, KeyboardBufferHoldsFifteenKeysInOrder) {
  // Of twenty keys the first fifteen stay, 0x1E61 to 0x1E6F; the later five are dropped and
  // overwrite nothing.
  for (int i = 0; i < 20; ++i) pc::BiosPushKey(uint16_t(0x1E61 + i));
  EXPECT_EQ(pc::BiosKeyRoom(), 0);
  EXPECT_EQ(pc::BiosPeekKey(), 0x1E61);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pc::BiosReadKey(), 0x1E61 + i);
  EXPECT_FALSE(pc::BiosKeyAvailable());
  EXPECT_EQ(pc::BiosPeekKey(), 0);
  pc::BiosPushKey(0x3B00);
  pc::BiosFlushKeys();
  EXPECT_FALSE(pc::BiosKeyAvailable());
}

}  // namespace
