/*
 * These tests drive the sysop console over a pseudo-terminal. A test writes cells into text
 * memory, attaches the console to the slave side, and feeds what the other side receives to a
 * terminal emulator, whose screen is then compared with that memory. In the other direction, typed
 * bytes come back as BIOS key codes. The key decoder, the charset choice and the CP437 tables are
 * also tested alone, without a terminal. Console and text memory are global to the process, so the
 * fixture detaches the console after each test.
 */
#include "platform/console/console.h"

#include <stdlib.h>
#include <termios.h>

#include <vector>

#include "platform/console/console_keys.h"
#include "platform/console/cp437.h"
#include "platform/devices/memory.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "tests/platform/platform_fixture.h"
#include "tests/support/platform/pty.h"
#include "tests/support/platform/vterm_screen.h"

namespace {

// PC attributes keep blue in bit 0 and red in bit 2, ANSI numbers the other way round, so the
// table swaps those bits: PC 1 (blue) becomes 4, PC 3 (cyan) becomes 6.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Writes straight to text memory, character byte first, attribute next: row 5, column 4 is offset
// (5 * 80 + 4) * 2 = 808, its attribute 809. The terminal sees nothing until a repaint.
void Put(int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint16_t off = uint16_t((row * 80 + col + int(i)) * 2);
    pc::PokeByte(pc::kVideoSegColour, off, uint8_t(text[i]));
    pc::PokeByte(pc::kVideoSegColour, uint16_t(off + 1), attr);
  }
}

class ConsoleTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    pc::UseSystemClock();
  }
  void TearDown() override {
    // Comes before the base teardown and before pty_ is destroyed, while the descriptor the
    // console holds is still open. Some tests have already ended the console by then.
    pc::ConsoleDetach();
    PlatformTest::TearDown();
  }

  void Attach(pc::ConsoleCharset charset = pc::ConsoleCharset::Utf8) {
    ASSERT_TRUE(pc::ConsoleAttach(pty_.Slave(), pty_.Slave(), charset));
  }
  // What the terminal received since the last look, also fed to the emulator.
  std::string Show() {
    // The emulator keeps its screen between calls, so it must get every drained byte in order;
    // dropping some would leave it out of step with the console, which sends only changes.
    pc::ConsoleRepaint();
    std::string bytes = pty_.Drain(30);
    term_.Feed(bytes);
    return bytes;
  }
  // Every cell of the emulator against text memory: glyph, colours, bright and blink.
  void ExpectTerminalShowsTextMemory() {
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        uint16_t off = uint16_t((row * 80 + col) * 2);
        uint8_t ch = pc::PeekByte(pc::kVideoSegColour, off);
        uint8_t attr = pc::PeekByte(pc::kVideoSegColour, uint16_t(off + 1));
        test::VtermCell cell = term_.Cell(row, col);
        SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
        ASSERT_EQ(uint32_t(cell.ch), uint32_t(pc::Cp437Glyph(ch)));
        // Bits 0-2 are the foreground, 3 bright, 4-6 the background, 7 blink. For 0x8C the colour
        // 4 maps to 1, bright makes it 9, the background is 0 and the cell blinks.
        ASSERT_EQ(cell.fg, kAnsiOfPc[attr & 7] + (attr & 8 ? 8 : 0));
        ASSERT_EQ(cell.bg, kAnsiOfPc[(attr >> 4) & 7]);
        ASSERT_EQ(cell.blink, (attr & 0x80) != 0);
      }
    }
  }

  test::Pty pty_;
  test::VtermScreen term_;
};

TEST_F(ConsoleTest, TerminalShowsTextMemoryWithBoxesColoursAndCursor) {
  Put(0, 0, "\xC9\xCD\xCD\xCD\xBB", 0x1F);
  Put(1, 0, "\xBA \x9A\x82\x84 \xB0\xB1\xB2\xDB\xDC\xDF \xBA", 0x1E);
  Put(2, 0, "\xC8\xCD\xCA\xCD\xBC", 0x1F);
  // Every attribute without blink, 40 pairs to a row: 127 lands on row 6, column 14, clear of the
  // blinking text on row 8.
  for (int a = 0; a < 128; ++a) Put(3 + a / 40, (a % 40) * 2, "Aa", uint8_t(a));
  Put(8, 10, "Blinking", 0x8C);
  Put(24, 79, "\xFE", 0x4E);  // the bottom-right cell must not scroll the terminal
  Put(10, 0, "\x01\x10\x1E", 0x07);
  pc::BiosSetCursor(0, 12, 34);
  Attach();
  Show();
  ExpectTerminalShowsTextMemory();
  EXPECT_EQ(term_.RowTrimmed(0), "╔═══╗");
  EXPECT_EQ(term_.RowTrimmed(1), "║ Üéä ░▒▓█▄▀ ║");
  EXPECT_EQ(term_.RowTrimmed(10), "☺►▲");
  int row, col;
  term_.Cursor(row, col);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 34);
  EXPECT_TRUE(term_.CursorVisible());
}

TEST_F(ConsoleTest, SendsOnlyTheCellsThatChanged) {
  Put(5, 0, "The quick brown fox", 0x0A);
  Attach();
  Show();
  EXPECT_EQ(Show(), "");  // nothing changed, nothing sent
  Put(5, 4, "Q", 0x0C);
  Put(20, 70, "\xC4\xC4", 0x0B);
  std::string bytes = Show();
  // Three changed cells in two places fit in 80 bytes; the 2000 cells of a whole screen cannot.
  EXPECT_LT(bytes.size(), 80u) << "a full repaint";
  ExpectTerminalShowsTextMemory();
  pc::BiosSetCursor(0, 30, 0);  // below the screen: hidden
  Show();
  EXPECT_FALSE(term_.CursorVisible());
}

TEST_F(ConsoleTest, RepaintsBeforeTheIdleMainLineBlocks) {
  Attach();
  Show();
  Put(0, 0, "waiting", 0x07);
  uint64_t waits = pc::IdleWaits();
  while (pc::IdleWaits() == waits) pc::SafePoint();
  // Not Show(), which would repaint by itself and hide a console that failed to paint before the
  // wait.
  term_.Feed(pty_.Drain(30));
  EXPECT_EQ(term_.RowTrimmed(0), "waiting");
}

TEST_F(ConsoleTest, Cp437TerminalGetsRawBytesAndBoldForBright) {
  Put(0, 0, "\xC9\xCD\x82", 0x0F);
  Put(0, 3, "\x1B\x07", 0x07);  // control bytes must not act on the terminal
  Attach(pc::ConsoleCharset::Cp437);
  std::string bytes = Show();
  EXPECT_NE(bytes.find("\xC9\xCD\x82"), std::string::npos);
  EXPECT_EQ(bytes.find("\xE2\x95"), std::string::npos) << "UTF-8 sent to a CP437 terminal";
  // Attribute 0x0F as a CP437 terminal gets it: bold (1) stands for the bright bit, then white
  // (37) on black (40).
  EXPECT_NE(bytes.find("\x1b[0;1;37;40m"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b\x07"), std::string::npos);
  EXPECT_EQ(bytes.find('\a'), std::string::npos);
}

TEST_F(ConsoleTest, BellOfTheBiosRingsTheTerminal) {
  Attach();
  Show();
  pc::BiosTeletype(0x07);
  Show();
  EXPECT_EQ(term_.Bells(), 1);
}

TEST_F(ConsoleTest, TerminalModeIsRawWhileAttachedAndRestoredAfter) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &before), 0);
  // The slave must start in line mode, or the later checks for raw and restored modes would prove
  // nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  Attach();
  termios during{};
  tcgetattr(pty_.Slave(), &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  pc::ConsoleSuspend();
  termios shell{};
  tcgetattr(pty_.Slave(), &shell);
  EXPECT_TRUE(shell.c_lflag & ICANON);
  // Raw mode is taken up again first, so that the exit path has something to undo.
  pc::ConsoleResume();
  pc::DosRunAtExit();  // the way out every ending takes
  EXPECT_FALSE(pc::ConsoleAttached());
  termios after{};
  tcgetattr(pty_.Slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  std::string tail = pty_.Drain(30);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);  // back to the sysop's own screen
}

TEST_F(ConsoleTest, HeadlessWritesNothing) {
  Attach();
  Show();
  pc::ConsoleHeadless();
  // Throws away what going headless itself sent, so the last drain sees only later output.
  pty_.Drain(30);
  Put(0, 0, "secret", 0x07);
  for (int i = 0; i < 1000; ++i) pc::SafePoint();
  pc::ConsoleRepaint();
  EXPECT_EQ(pty_.Drain(30), "");
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegColour, 0), 's');  // text memory is still kept
}

TEST_F(ConsoleTest, KeysFromTheTerminalArriveAsBiosCodes) {
  Attach();
  // The high byte is the scan code, the low byte the character, zero for extended keys. An é has
  // no scan code here, only its CP437 byte 0x82.
  struct Case {
    const char* typed;
    uint16_t code;
  } cases[] = {
      {"\x1bOP", 0x3B00},  {"\x1b[11~", 0x3B00}, {"\x1b[21~", 0x4400}, {"\x1bn", 0x3100},
      {"\x1bx", 0x2D00},   {"\r", 0x1C0D},       {"\x7f", 0x0E08},     {"\x08", 0x0E08},
      {"a", 0x1E61},       {"N", 0x314E},        {"\xC3\xA9", 0x0082}, {"\x1b[A", 0x4800},
      {"\x1b[6~", 0x5100},
  };
  for (const Case& c : cases) {
    pty_.Type(c.typed);
    EXPECT_EQ(pc::BiosReadKey(), c.code) << c.typed;
  }
  pty_.Type("\x1b");  // Esc alone: known only once nothing follows
  EXPECT_EQ(pc::BiosReadKey(), 0x011B);
  EXPECT_FALSE(pc::BiosKeyAvailable());
}

TEST_F(ConsoleTest, PastedTextIsNotCutToTheBiosBuffer) {
  Attach();
  // The BIOS buffer holds 15 keys, so 40 typed at once must wait elsewhere until reads make room.
  std::string text(40, 'x');
  pty_.Type(text);
  std::string got;
  while (got.size() < text.size()) got.push_back(char(pc::BiosReadKey() & 0xFF));
  EXPECT_EQ(got, text);
}

TEST(KeyDecoderTest, SequencesAndTimeouts) {
  // Each case is fed at a single moment with no Tick, so only keys settled by the bytes themselves
  // appear. An LF right after a CR belongs to it, which is why "\r\n\n" gives two Enters, not
  // three.
  struct Case {
    std::string bytes;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"\x1bOQ\x1bOR\x1bOS", {0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[15~\x1b[17~\x1b[20~", {0x3F00, 0x4000, 0x4300}},
      {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},  // Linux console F1, F5
      {"\x1b[1;5P", {0x3B00}},
      {"\x1b\x1b", {0x011B}},  // the second one waits for its timeout
      {"\x1b!", {0x011B, 0x0221}},
      {"\x1b"
       "1\x1b"
       "0",
       {0x7800, 0x8100}},
      {"\r\n\n", {0x1C0D, 0x1C0D}},
      {"\x01\x1a", {0x1E01, 0x2C1A}},
      {"\x1b[H\x1b[F\x1b[2~\x1b[3~", {0x4700, 0x4F00, 0x5200, 0x5300}},
      {"\x1b[99~z", {0x2C7A}},         // unknown sequence dropped
      {"\xE2\x95\x94\xFF", {0x00C9}},  // box corner; a stray byte is no key
  };
  for (const Case& c : cases) {
    // A fresh decoder for each case, since an unfinished Esc would otherwise run into the next
    // one.
    pc::KeyDecoder d(true);
    std::vector<uint16_t> keys;
    d.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), 1000, keys);
    EXPECT_EQ(keys, c.keys) << c.bytes;
  }
  pc::KeyDecoder d(true);
  std::vector<uint16_t> keys;
  const uint8_t esc = 0x1B;
  d.Feed(&esc, 1, 1000, keys);
  EXPECT_TRUE(keys.empty());
  // An Esc waits 50 ms: fed at 1000, it has 40 left at 1010, is still held at 1049 and becomes a
  // key at 1050. With nothing pending the answer is -1.
  EXPECT_EQ(d.MsUntilTimeout(1010), 40);
  d.Tick(1049, keys);
  EXPECT_TRUE(keys.empty());
  d.Tick(1050, keys);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B}));
  EXPECT_EQ(d.MsUntilTimeout(2000), -1);
  // The rest of a sequence that was read late still belongs to it.
  keys.clear();
  d.Feed(&esc, 1, 3000, keys);
  const uint8_t rest[] = {'[', 'A'};
  // 200 ms is past the timeout, but no Tick ran in between, and Feed alone does not expire the
  // Esc.
  d.Feed(rest, 2, 3200, keys);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x4800}));
}

TEST(ConsoleCharsetTest, FollowsTheLocaleUnlessTheSettingSaysOtherwise) {
  // The setting wins, then LC_ALL, LC_CTYPE and LANG in that order; null leaves the variable
  // unset. LC_ALL=C therefore beats a UTF-8 LANG.
  struct Case {
    const char* setting;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    pc::ConsoleCharset expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en_US.UTF-8", pc::ConsoleCharset::Utf8},
      {nullptr, nullptr, nullptr, "de_DE.utf8", pc::ConsoleCharset::Utf8},
      {nullptr, "C", nullptr, "en_US.UTF-8", pc::ConsoleCharset::Cp437},
      {nullptr, nullptr, "C.UTF-8", "C", pc::ConsoleCharset::Utf8},
      {nullptr, nullptr, nullptr, nullptr, pc::ConsoleCharset::Cp437},
      {"cp437", nullptr, nullptr, "en_US.UTF-8", pc::ConsoleCharset::Cp437},
      {"utf8", "C", nullptr, nullptr, pc::ConsoleCharset::Utf8},
  };
  const char* names[] = {"VOXA_CONSOLE_CHARSET", "LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[4];
  // Tells an unset variable from an empty one, so each can be put back as it was.
  bool had[4];
  for (int i = 0; i < 4; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.setting, c.lcAll, c.lcCtype, c.lang};
    for (int i = 0; i < 4; ++i) {
      if (values[i]) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
    // EXPECT rather than ASSERT: a mismatch must not skip restoring the environment, which the
    // whole process shares.
    EXPECT_EQ(pc::ConsoleCharsetFromEnvironment(), c.expected)
        << (c.setting ? c.setting : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 4; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

TEST(Cp437Test, TableCoversBoxesBlocksAndAccentsBothWays) {
  EXPECT_EQ(pc::Cp437ToUtf8("\xC9\xCD\xBB\xB3\xC4\xDB\xB0\x81\x82\xE1"), "╔═╗│─█░üéß");
  EXPECT_EQ(pc::Cp437ToUtf8("\r\n\x1b[0m"), "\r\n\x1b[0m");  // controls pass on a line
  EXPECT_EQ(pc::Cp437ToUtf8("\x01\x7f", true), "☺⌂");
  // The upper half must map back to the same byte, so no two of these glyphs may be alike.
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(pc::UnicodeToCp437(pc::Cp437Glyph(uint8_t(b))), b) << b;
  }
  // The e is written \x65 because a plain e after \xE1 would be read as another hex digit. The
  // euro sign has no CP437 byte and becomes a question mark.
  EXPECT_EQ(pc::Utf8ToCp437("Grüße €"), "Gr\x81\xE1\x65 ?");
  EXPECT_EQ(pc::Utf8ToCp437("\xC3"), "?");        // cut short
  EXPECT_EQ(pc::Utf8ToCp437("\xC0\xAF"), "?");    // overlong form
  // The byte that breaks a sequence off is kept: one question mark for the broken part, then the
  // x.
  EXPECT_EQ(pc::Utf8ToCp437("\xE2\x95x"), "?x");  // broken off by a plain byte
}

}  // namespace
