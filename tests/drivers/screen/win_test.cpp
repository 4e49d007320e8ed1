// The windows on the virtual PC's text memory: byte scripts and the cells and cursor they leave.
#include "drivers/screen/win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/display_status.h"
#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "screen_fixture.h"
#include "tests/support/platform/wake_log.h"

namespace {

struct CellCheck {
  int row, col;
  char ch;
  int attr = -1;  // -1: any
};

struct WinCase {
  const char* name;
  int16_t win;
  std::string script;
  int row, col;  // the cursor afterwards, 1-based
  std::vector<CellCheck> cells;
};

void PrintTo(const WinCase& c, std::ostream* os) {
  *os << c.name;
}

class WinScript : public ScreenTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(WinScript, LeavesCellsAndCursor) {
  DefineDoorWindows();
  const WinCase& c = GetParam();
  Write(c.win, c.script);
  EXPECT_EQ(Cursor(c.win), std::make_pair(c.row, c.col));
  uint8_t row = 0, col = 0;
  pc::BiosGetCursor(0, row, col);
  EXPECT_EQ(std::make_pair(row + 1, col + 1), std::make_pair(c.row, c.col)) << "BIOS cursor";
  for (const CellCheck& cell : c.cells) {
    EXPECT_EQ(char(CharAt(cell.row, cell.col)), cell.ch) << cell.row << "," << cell.col;
    if (cell.attr >= 0) {
      EXPECT_EQ(AttrAt(cell.row, cell.col), cell.attr) << cell.row << "," << cell.col;
    }
  }
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Ansi, WinScript,
    ::testing::Values(
        WinCase{"text", 1, "AB", 1, 3, {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}}},
        WinCase{"position", 1, kEsc + "[5;10HX", 5, 11, {{5, 10, 'X'}}},
        WinCase{"position_f_defaults", 1, kEsc + "[9;9H" + kEsc + "[fX", 1, 2, {{1, 1, 'X'}}},
        WinCase{"position_clamped", 1, kEsc + "[30;90H", 23, 80, {}},
        WinCase{"position_window2_row_clamped", 2, kEsc + "[5;10HX", 24, 11, {{24, 10, 'X'}}},
        WinCase{"up_at_top", 1, kEsc + "[3A", 1, 1, {}},
        WinCase{"down_up", 1, kEsc + "[5B" + kEsc + "[2A", 4, 1, {}},
        WinCase{"down_clamped", 2, kEsc + "[9B", 25, 1, {}},
        WinCase{"right_clamped", 1, kEsc + "[100C", 1, 80, {}},
        WinCase{"left", 1, kEsc + "[1;10H" + kEsc + "[3D", 1, 7, {}},
        WinCase{"left_clamped", 1, kEsc + "[1;3H" + kEsc + "[9D", 1, 1, {}},
        WinCase{"save_restore",
                1,
                kEsc + "[4;4H" + kEsc + "[s" + kEsc + "[10;10H" + kEsc + "[uZ",
                4,
                5,
                {{4, 4, 'Z'}, {10, 10, ' '}}},
        WinCase{
            "restore_unsaved_stays_in_window", 2, kEsc + "[uZ", 24, 2, {{24, 1, 'Z'}, {1, 1, ' '}}},
        WinCase{"clear", 1, "ab\r\ncd" + kEsc + "[2J", 1, 1, {{1, 1, ' '}, {2, 2, ' '}}},
        WinCase{"J_is_a_letter", 1, kEsc + "[J", 1, 2, {{1, 1, 'J'}}},
        WinCase{"erase_to_end_then_text",
                1,
                "abcdef" + kEsc + "[1;3H" + kEsc + "[Kxy",
                1,
                5,
                {{1, 1, 'a'}, {1, 2, 'b'}, {1, 3, 'x'}, {1, 4, 'y'}, {1, 5, ' '}, {1, 6, ' '}}},
        WinCase{"erase_in_attribute", 1, kEsc + "[44m" + kEsc + "[K", 1, 1, {{1, 80, ' ', 0x17}}},
        WinCase{"colours_then_swap",
                1,
                kEsc + "[1;33;44mA" + kEsc + "[7mB",
                1,
                3,
                {{1, 1, 'A', 0x1E}, {1, 2, 'B', 0x69}}},
        WinCase{"esc_without_bracket", 1, kEsc + "Q", 1, 2, {{1, 1, 'Q'}}},
        WinCase{"unknown_final_shown", 1, kEsc + "[5z", 1, 2, {{1, 1, 'z'}}},
        // Control bytes act at once and leave a sequence under way intact.
        WinCase{"cr_inside_sequence", 1, "ab" + kEsc + "[\r3C", 1, 4, {{1, 1, 'a'}}},
        WinCase{"low_bytes_are_cells",
                1,
                std::string("\x01\x0b\x0e", 3),
                1,
                4,
                {{1, 1, '\x01'}, {1, 2, '\x0b'}, {1, 3, '\x0e'}}}),
    [](const ::testing::TestParamInfo<WinCase>& info) { return std::string(info.param.name); });

// A text written in one call leaves the same memory and cursor as the same bytes written one
// call each: a run of characters is stored in one go only where each store would be plain.
TEST_F(ScreenTest, WholeTextActsAsItsBytesOneByOne) {
  struct Shape {
    const char* name;
    bool ansi, wrap;
    int16_t top, left, bottom, right;
    uint16_t segment;  // 0: the adapter's own
  };
  const Shape shapes[] = {
      {"ansi", true, false, 1, 1, 23, 80, 0},
      {"plain", false, false, 1, 1, 23, 80, 0},
      {"narrow_wrap", true, true, 3, 10, 6, 20, 0},
      {"one_column", true, false, 1, 5, 2, 5, 0},
      {"left_past_right", true, false, 1, 30, 2, 20, 0},
      {"end_of_memory", true, false, 1, 1, 3, 80, 0xFFFF},
  };
  std::string text = "Hello there, a line long enough to reach past the edge of any window " +
                     kEsc + "[1;33mcoloured" + kEsc + "[0m\r\nnext\tline " + kEsc + "x" + kEsc +
                     "[5Cmoved\bback more words to wrap around and on " + std::string(90, 'z') +
                     kEsc + "[1;2;3;4;5;6;7;8;9;10;11;31mmany" + kEsc + "[3\r2mcr inside" + kEsc +
                     "[=7h";
  auto run = [&](const Shape& shape, bool whole) {
    pc::ResetWorld();
    int16_t err = 0;
    WinDefine(1, 0, shape.top, shape.left, shape.bottom, shape.right, err);
    if (shape.segment != 0) WinSetVideoSegment(1, shape.segment, err);
    if (shape.ansi) WinSetAnsi(1, err);
    if (shape.wrap) WinWrapOn(1, err);
    if (whole) {
      Write(1, text);
    } else {
      for (char c : text) Write(1, std::string(1, c));
    }
    const uint8_t* memory = pc::MemoryView(0, 0);
    std::vector<uint8_t> image(memory, memory + pc::kMemorySize);
    // Time moves on differently (scrolls in one write pass quiet safe points): not compared.
    std::fill_n(image.begin() + pc::Linear(pc::kBiosDataSeg, pc::kBdaTickCount), 4, 0);
    return std::make_pair(image, Cursor(1));
  };
  for (const Shape& shape : shapes) {
    auto whole = run(shape, true);
    auto bytes = run(shape, false);
    EXPECT_EQ(whole.second, bytes.second) << shape.name;
    EXPECT_TRUE(whole.first == bytes.first) << shape.name;
  }
}

TEST_F(ScreenTest, PlainModeShowsSequencesAsText) {
  DefineDoorWindows(false);
  Write(1, kEsc + "[2J");
  EXPECT_EQ(RowText(1), kEsc + "[2J");
  EXPECT_EQ(Cursor(1), std::make_pair(1, 5));
}

TEST_F(ScreenTest, SequenceSplitAcrossWrites) {
  DefineDoorWindows();
  Write(1, "abc" + kEsc);
  Write(1, "[2J");
  EXPECT_EQ(RowText(1), "");
  Write(1, kEsc + "[1;");
  Write(1, "3");
  Write(1, "4mX");
  EXPECT_EQ(AttrAt(1, 1), 0x09);  // bright blue: the digits of 34 came in two writes
}

TEST_F(ScreenTest, SetAnsiResetsTheParser) {
  DefineDoorWindows();
  int16_t err = 0;
  Write(1, kEsc + "[");
  WinSetAnsi(1, err);
  Write(1, "2J");
  EXPECT_EQ(RowText(1), "2J");
}

TEST_F(ScreenTest, WindowNumberOtherThanOneOrTwo) {
  DefineDoorWindows();
  for (int16_t win : {int16_t(0), int16_t(3), int16_t(-1)}) {
    std::vector<int16_t> errs(12, 99);
    int16_t row = 7, col = 7;
    WinDefine(win, 0, 1, 1, 5, 5, errs[0]);
    WinSetAnsi(win, errs[1]);
    WinSetPlain(win, errs[2]);
    WinSetVideoSegment(win, pc::kVideoSegMono, errs[3]);
    WinWrite(win, "x", errs[4]);
    WinGetCursor(win, row, col, errs[5]);
    WinSetCursor(win, 3, 3, errs[6]);
    WinClear(win, errs[7]);
    WinSetColour(win, 0x1E, errs[8]);
    WinWrapOn(win, errs[9]);
    WinWrapOff(win, errs[10]);
    WinSetTab(win, 4, errs[11]);
    for (size_t i = 0; i < errs.size(); ++i)
      EXPECT_EQ(errs[i], -1) << "window " << win << " call " << i;
    EXPECT_EQ(std::make_pair(int(row), int(col)), std::make_pair(7, 7));
  }
  // Nothing reached the windows or the screen.
  Write(1, "y");
  EXPECT_EQ(RowText(1), "y");
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  EXPECT_EQ(CharAt(1, 1, pc::kVideoSegMono), ' ');
}

TEST_F(ScreenTest, UndefinedWindow) {
  int16_t err = 0;
  WinWrite(1, "x", err);
  EXPECT_EQ(err, -11);
  WinWrite(1, "", err);
  EXPECT_EQ(err, 0);
  WinSetCursor(2, 1, 1, err);
  EXPECT_EQ(err, -11);
  WinClear(2, err);
  EXPECT_EQ(err, -11);
  EXPECT_EQ(RowText(1), "");
}

TEST_F(ScreenTest, FullWidthLineMovesOnAtOnce) {
  DefineDoorWindows();
  Write(1, std::string(80, 'x'));
  EXPECT_EQ(Cursor(1), std::make_pair(2, 1));
  Write(1, "\r\nz");
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(RowText(3), "z");
}

TEST_F(ScreenTest, LineFeedAtBottomScrollsOnlyTheWindow) {
  DefineDoorWindows();
  for (int r = 1; r <= 23; ++r) PutText(r, 1, "row" + std::to_string(r));
  PutText(24, 1, "status");
  int16_t err = 0;
  WinSetCursor(1, 23, 5, err);
  WinSetColour(1, 0x1F, err);
  Write(1, "\n");
  EXPECT_EQ(Cursor(1), std::make_pair(23, 5));
  EXPECT_EQ(RowText(1), "row2");
  EXPECT_EQ(RowText(22), "row23");
  EXPECT_EQ(RowText(23), "");
  EXPECT_EQ(AttrAt(23, 1), 0x1F);
  EXPECT_EQ(RowText(24), "status");
}

TEST_F(ScreenTest, BackspaceMovesLeftWithoutErasing) {
  DefineDoorWindows();
  Write(1, "\b");
  EXPECT_EQ(Cursor(1), std::make_pair(1, 1));
  Write(1, "abc\b\bX");
  EXPECT_EQ(RowText(1), "aXc");
  EXPECT_EQ(Cursor(1), std::make_pair(1, 3));
}

TEST_F(ScreenTest, Tabs) {
  DefineDoorWindows();
  Write(1, "\tA\tB");
  EXPECT_EQ(CharAt(1, 9), 'A');
  EXPECT_EQ(CharAt(1, 17), 'B');
  Write(1, "\r\n" + kEsc + "[2;66H\t");
  EXPECT_EQ(Cursor(1), std::make_pair(2, 73));
  // The next stop lies past the right edge: the next line.
  Write(1, "\t");
  EXPECT_EQ(Cursor(1), std::make_pair(3, 1));
  int16_t err = 0;
  WinSetTab(1, 4, err);
  Write(1, "\tC");
  EXPECT_EQ(CharAt(3, 5), 'C');
  // Width 0 would divide by zero; it moves one column.
  WinSetTab(1, 0, err);
  Write(1, "\t");
  EXPECT_EQ(Cursor(1), std::make_pair(3, 7));
  // Stops are counted from the window's left edge; each window has its own width.
  WinDefine(2, 0, 24, 11, 25, 40, err);
  Write(2, "\tD");
  EXPECT_EQ(CharAt(24, 19), 'D');
}

TEST_F(ScreenTest, FormFeedClearsAndHomes) {
  DefineDoorWindows();
  PutText(24, 1, "status");
  Write(1, "abc\r\ndef\fZ");
  EXPECT_EQ(RowText(1), "Z");
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(RowText(24), "status");
}

TEST_F(ScreenTest, WordWrapMovesTheUnfinishedWord) {
  DefineDoorWindows();
  int16_t err = 0;
  WinWrapOn(1, err);
  Write(1, std::string(75, 'a') + " " + kEsc + "[1;31mhell" + kEsc + "[0mo world");
  EXPECT_EQ(RowText(1), std::string(75, 'a'));
  EXPECT_EQ(AttrAt(1, 77), 0x0C);  // the blanks left behind, in the attribute of the time
  EXPECT_EQ(RowText(2), "hello world");
  EXPECT_EQ(AttrAt(2, 1), 0x0C);
  EXPECT_EQ(AttrAt(2, 5), 0x07);
  EXPECT_EQ(Cursor(1), std::make_pair(2, 12));
}

TEST_F(ScreenTest, WordWrapBreaksALineWithoutBlanks) {
  DefineDoorWindows();
  Write(1, kEsc + "[7h" + std::string(85, 'x'));
  EXPECT_EQ(RowText(1), std::string(80, 'x'));
  EXPECT_EQ(RowText(2), std::string(5, 'x'));
  EXPECT_EQ(Cursor(1), std::make_pair(2, 6));
}

TEST_F(ScreenTest, WordWrapEndingOnABlankIsAPlainWrap) {
  DefineDoorWindows();
  Write(1, kEsc + "[7h" + std::string(79, 'a') + " b");
  EXPECT_EQ(RowText(1), std::string(79, 'a'));
  EXPECT_EQ(RowText(2), "b");
}

TEST_F(ScreenTest, WordWrapOffBreaksTheWord) {
  DefineDoorWindows();
  Write(1, kEsc + "[7h" + kEsc + "[l" + std::string(75, 'a') + " hello");
  EXPECT_EQ(RowText(1), std::string(75, 'a') + " hell");
  EXPECT_EQ(RowText(2), "o");
}

TEST_F(ScreenTest, WordWrapAtTheBottomScrolls) {
  DefineDoorWindows();
  PutText(23, 1, "caller");
  int16_t err = 0;
  WinWrapOn(2, err);
  WinSetCursor(2, 25, 1, err);
  Write(2, std::string(75, 'a') + " word");
  EXPECT_EQ(RowText(23), "caller");
  EXPECT_EQ(RowText(24), std::string(75, 'a'));
  EXPECT_EQ(RowText(25), "word");
  EXPECT_EQ(Cursor(2), std::make_pair(25, 5));
}

TEST_F(ScreenTest, WordWrapInAOneRowWindowKeepsTheWord) {
  int16_t err = 0;
  WinDefine(1, 0, 10, 1, 10, 20, err);
  WinWrapOn(1, err);
  PutText(9, 1, "above");
  Write(1, "0123456789 abcdefghijk");
  EXPECT_EQ(RowText(9), "above");
  EXPECT_EQ(RowText(10), "abcdefghijk");
}

TEST_F(ScreenTest, CursorRoutinesClampIntoTheWindow) {
  DefineDoorWindows();
  int16_t err = 0;
  WinSetCursor(1, 30, 90, err);
  EXPECT_EQ(Cursor(1), std::make_pair(23, 80));
  WinSetCursor(2, 1, 0, err);
  EXPECT_EQ(Cursor(2), std::make_pair(24, 1));
  uint8_t row = 0, col = 0;
  pc::BiosGetCursor(0, row, col);
  EXPECT_EQ(std::make_pair(int(row), int(col)), std::make_pair(23, 0));
  Write(2, "s");
  EXPECT_EQ(CharAt(24, 1), 's');
}

TEST_F(ScreenTest, ColourTakesTheLowByte) {
  DefineDoorWindows();
  int16_t err = 0;
  WinSetColour(1, 0x11E, err);
  EXPECT_EQ(err, 0);
  Write(1, "a");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
}

TEST_F(ScreenTest, RedefineKeepsSettings) {
  DefineDoorWindows();
  int16_t err = 0;
  WinSetColour(1, 0x1E, err);
  WinWrapOn(1, err);
  Write(1, "abc");
  WinDefine(1, 0, 5, 11, 10, 30, err);
  EXPECT_EQ(Cursor(1), std::make_pair(5, 11));
  Write(1, kEsc + "[2J" + std::string(18, 'z') + " word");
  EXPECT_EQ(AttrAt(5, 11), 0x1E);
  EXPECT_EQ(RowText(6, 11), "word");
  EXPECT_EQ(RowText(1), "abc");  // outside the new rectangle
}

TEST_F(ScreenTest, MonochromeUsesSegmentB000AndPageZero) {
  pc::PokeWord(pc::kBiosDataSeg, pc::kBdaEquipment,
               pc::PeekWord(pc::kBiosDataSeg, pc::kBdaEquipment) | 0x30);
  int16_t err = 0;
  WinDefine(1, 2, 1, 1, 23, 80, err);
  EXPECT_EQ(err, 0);
  Write(1, "M");
  EXPECT_EQ(CharAt(1, 1, pc::kVideoSegMono), 'M');
  EXPECT_EQ(CharAt(1, 1, pc::kVideoSegColour, 2), ' ');
  EXPECT_EQ(CharAt(1, 1, pc::kVideoSegMono, 2), ' ');
}

TEST_F(ScreenTest, ColourPages) {
  int16_t err = 0;
  WinDefine(1, 4, 1, 1, 23, 80, err);
  EXPECT_EQ(err, -10);
  WinDefine(2, 1, 24, 1, 25, 80, err);
  EXPECT_EQ(err, 0);
  Write(2, "P");
  EXPECT_EQ(CharAt(24, 1, pc::kVideoSegColour, 1), 'P');
  EXPECT_EQ(CharAt(24, 1), ' ');
}

TEST_F(ScreenTest, VideoSegmentMovesAWindowAndLaterOnes) {
  int16_t err = 0;
  WinDefine(1, 0, 1, 1, 23, 80, err);
  WinSetVideoSegment(1, pc::kVideoSegMono, err);
  EXPECT_EQ(err, 0);
  Write(1, "a");
  WinDefine(2, 0, 24, 1, 25, 80, err);
  Write(2, "b");
  EXPECT_EQ(CharAt(1, 1, pc::kVideoSegMono), 'a');
  EXPECT_EQ(CharAt(24, 1, pc::kVideoSegMono), 'b');
  EXPECT_EQ(CharAt(1, 1), ' ');
}

// A CGA status port: bit 0 goes on and off as reads come in, as retraces do.
class StatusPort : public pc::PortDevice {
 public:
  int reads = 0;
  bool interruptsOffDuringWait = false;
  uint8_t In(uint16_t) override {
    ++reads;
    if (!pc::InterruptsEnabled()) interruptsOffDuringWait = true;
    return (reads / 3) % 2;
  }
  void Out(uint16_t, uint8_t) override {}
};

TEST_F(ScreenTest, PlainCgaWaitsForRetrace) {
  StatusPort port;
  pc::MapPorts(pc::kPortCgaStatus, 1, &port);
  int16_t err = 0;
  // Naming the segment first skips detection, so the adapter counts as a plain CGA.
  WinSetVideoSegment(1, pc::kVideoSegColour, err);
  WinDefine(1, 0, 1, 1, 23, 80, err);
  Write(1, "AB");
  pc::UnmapPorts(&port);
  EXPECT_EQ(RowText(1), "AB");
  EXPECT_GE(port.reads, 4);
  EXPECT_TRUE(port.interruptsOffDuringWait);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

// The timer's channel 2 and the speaker gate, as the beep programs them.
class SpeakerPorts : public pc::PortDevice {
 public:
  std::vector<std::pair<uint16_t, uint8_t>> outs;
  uint8_t gate = 0x30;
  uint8_t In(uint16_t port) override { return port == pc::kPortSpeakerGate ? gate : 0xFF; }
  void Out(uint16_t port, uint8_t value) override {
    outs.emplace_back(port, value);
    if (port == pc::kPortSpeakerGate) gate = value;
  }
};

class BeepTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock_ = &pc::UseManualClock();
    pc::MapPorts(pc::kPortPitChannel2, 2, &ports_);
    pc::MapPorts(pc::kPortSpeakerGate, 1, &ports_);
    DefineDoorWindows();
  }
  void TearDown() override {
    pc::UnmapPorts(&ports_);
    pc::UseSystemClock();
    ScreenTest::TearDown();
  }
  SpeakerPorts ports_;
  pc::ManualClock* clock_ = nullptr;
};

TEST_F(BeepTest, SpeakerSoundsTwoTones) {
  const uint64_t before = clock_->MonotonicMs();
  Write(1, "a\ab");
  // Two tones and the pause between them, timed by the platform clock.
  EXPECT_GE(clock_->MonotonicMs() - before, 320u);
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {
      {0x43, 0xB6}, {0x42, 0x00}, {0x42, 0x0F}, {0x61, 0x33}, {0x61, 0x30},
      {0x43, 0xB6}, {0x42, 0x00}, {0x42, 0x28}, {0x61, 0x33}, {0x61, 0x30}};
  EXPECT_EQ(ports_.outs, expected);
  EXPECT_EQ(RowText(1), "ab");
}

TEST_F(BeepTest, TheTwoTonesSleepUntilEachEnds) {
  WakeLog log;
  const int64_t before = int64_t(clock_->MonotonicMs());
  Write(1, "\a");
  EXPECT_EQ(log.WakesAfter(before), (std::vector<int64_t>{80, 240, 320}));
}

TEST_F(BeepTest, BiosBellAndSilence) {
  BeepBios();
  Write(1, "\a");
  EXPECT_EQ(pc::BiosBells(), 1u);
  BeepOff();
  Write(1, "\a");
  EXPECT_EQ(pc::BiosBells(), 1u);
  EXPECT_TRUE(ports_.outs.empty());
  EXPECT_EQ(Cursor(1), std::make_pair(1, 1));
  BeepSpeaker();
  Write(1, "\a");
  EXPECT_EQ(ports_.outs.size(), 10u);
}

TEST(Desqview, VersionFromTheInstallationCheck) {
  EXPECT_EQ(DesqviewVersionOf(0x0002), 200);
  EXPECT_EQ(DesqviewVersionOf(0x023C), 260);
  EXPECT_EQ(DesqviewVersionOf(0x0300), 300);
  EXPECT_EQ(DesqviewVersionOf(0x0000), 0);
}

TEST_F(ScreenTest, DesqviewNotRunning) {
  EXPECT_EQ(DesqviewVersion(), 0);
  int16_t rows = 9, cols = 9;
  EXPECT_EQ(DesqviewShadowBuffer(rows, cols), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
}

// A multitasker answering on the DOS function vector.
struct FakeDesqview {
  uint16_t versionBx = 0x023C;
  int checks = 0;
  static void Handle(void* ctx, pc::Regs& r) {
    auto* dv = static_cast<FakeDesqview*>(ctx);
    if (r.ah() != 0x2B || r.cx != 0x4445 || r.dx != 0x5351) return;
    if (r.al() == 0x01) {
      ++dv->checks;
      r.ax = 0x2B00;
      r.bx = dv->versionBx;
    } else if (r.al() == 0x04) {
      r.dx = 0xB900;
      r.bx = 0x1950;
    }
  }
};

TEST_F(ScreenTest, DesqviewRunning) {
  FakeDesqview dv;
  pc::SetVector(pc::kVecDosFunction, pc::Vector{FakeDesqview::Handle, &dv});
  EXPECT_EQ(DesqviewVersion(), 260);
  int16_t rows = 0, cols = 0;
  EXPECT_EQ(DesqviewShadowBuffer(rows, cols), 0xB900);
  EXPECT_EQ(rows, 25);
  EXPECT_EQ(cols, 80);
  // Once found, the version is remembered.
  dv.versionBx = 0;
  EXPECT_EQ(DesqviewVersion(), 260);
  EXPECT_EQ(dv.checks, 1);
  pc::SetVector(pc::kVecDosFunction, pc::DosFunctionVector());
}

TEST_F(ScreenTest, DesqviewNotFoundIsAskedAgain) {
  FakeDesqview dv;
  dv.versionBx = 0;
  pc::SetVector(pc::kVecDosFunction, pc::Vector{FakeDesqview::Handle, &dv});
  EXPECT_EQ(DesqviewVersion(), 0);
  dv.versionBx = 0x0002;
  EXPECT_EQ(DesqviewVersion(), 200);
  EXPECT_EQ(dv.checks, 2);
  pc::SetVector(pc::kVecDosFunction, pc::DosFunctionVector());
}

}  // namespace
