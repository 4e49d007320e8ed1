// The interpreter alone: byte scripts and the actions they must produce.
#include "drivers/screen/ansi_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class Recorder : public AnsiActions {
 public:
  std::string log;
  uint8_t attr = 0x07;

  void Cell(uint8_t ch) override { log += std::string(1, char(ch)); }
  void CursorUp(int n) override { Note("up", n); }
  void CursorDown(int n) override { Note("down", n); }
  void CursorRight(int n) override { Note("right", n); }
  void CursorLeft(int n) override { Note("left", n); }
  void CursorTo(int row, int col) override { Note("to", row, col); }
  void SaveCursor() override { log += "[save]"; }
  void RestoreCursor() override { log += "[restore]"; }
  void ClearWindow() override { log += "[clear]"; }
  void ClearToEndOfLine() override { log += "[eol]"; }
  void SetWordWrap(bool on) override { log += on ? "[wrap]" : "[nowrap]"; }
  void SetAttribute(uint8_t a) override {
    attr = a;
    char buf[16];
    std::snprintf(buf, sizeof buf, "[attr %02X]", a);
    log += buf;
  }
  uint8_t Attribute() const override { return attr; }

 private:
  void Note(const char* what, int a, int b = -1) {
    log += "[" + std::string(what) + " " + std::to_string(a);
    if (b >= 0) log += " " + std::to_string(b);
    log += "]";
  }
};

struct Script {
  const char* bytes;
  const char* actions;
};

class AnsiScript : public ::testing::TestWithParam<Script> {};

TEST_P(AnsiScript, ProducesActions) {
  AnsiParser parser;
  Recorder r;
  for (char c : std::string(GetParam().bytes)) AnsiFeed(parser, uint8_t(c), r);
  EXPECT_EQ(r.log, GetParam().actions) << "script: " << GetParam().bytes;
  EXPECT_EQ(parser.state, AnsiState::Text);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiScript,
    ::testing::Values(
        Script{"ab", "ab"}, Script{"\x1b[A\x1b[3A\x1b[0A", "[up 1][up 3][up 1]"},
        Script{"\x1b[2B\x1b[4C\x1b[D", "[down 2][right 4][left 1]"},
        // The count is the last parameter.
        Script{"\x1b[5;2A", "[up 2]"},
        Script{"\x1b[5;10H\x1b[H\x1b[;7f\x1b[0;0H", "[to 5 10][to 1 1][to 1 7][to 1 1]"},
        Script{"\x1b[s\x1b[u", "[save][restore]"}, Script{"\x1b[2J", "[clear]"},
        // Only 2J clears; any other J is shown as the letter.
        Script{"\x1b[J\x1b[1J", "JJ"}, Script{"\x1b[K\x1b[1K", "[eol][eol]"},
        Script{"\x1b[7h\x1b[3h\x1b[l\x1b[=7h", "[wrap][nowrap][wrap]"},
        Script{"\x1b[1;33;44m", "[attr 1E]"},
        // ESC not followed by "[" is dropped and the byte shown.
        Script{"\x1bxy", "xy"},
        // Even a second ESC: it is shown, and what follows it is plain text.
        Script{"\x1b\x1b[C", "\x1b[C"},
        // An unknown final byte ends the sequence and is shown.
        Script{"\x1b[5zq", "zq"},
        // Digits keep the low byte of what was read so far: 3000 -> (300 mod 256) x 10.
        Script{"\x1b[3000;2H", "[to 440 2]"},
        // A separator after the tenth parameter is ignored, so the digits run on.
        Script{"\x1b[1;2;3;4;5;6;7;8;9;10;11A", "[up 1011]"}));

TEST(AnsiParser, SequenceMayBeFedAcrossCalls) {
  AnsiParser parser;
  Recorder r;
  AnsiFeed(parser, 0x1b, r);
  EXPECT_EQ(parser.state, AnsiState::AfterEsc);
  AnsiFeed(parser, '[', r);
  AnsiFeed(parser, '3', r);
  EXPECT_EQ(parser.state, AnsiState::InCsi);
  AnsiFeed(parser, 'C', r);
  EXPECT_EQ(r.log, "[right 3]");
}

TEST(AnsiParser, NewSequenceClearsOldParameters) {
  AnsiParser parser;
  Recorder r;
  for (char c : std::string("\x1b[4;9A\x1b[B")) AnsiFeed(parser, uint8_t(c), r);
  EXPECT_EQ(r.log, "[up 9][down 1]");
}

struct Rendition {
  uint8_t before;
  std::vector<uint16_t> params;
  uint8_t after;
};

TEST(AnsiParser, GraphicRendition) {
  const Rendition cases[] = {
      {0x07, {1, 33, 44}, 0x1E},
      {0x1E, {7}, 0x69},  // colours swapped, bright bit stays
      {0x9E, {7}, 0xE9},  // blink bit stays too
      {0x1E, {0}, 0x07},
      {0x1E, {2}, 0x16},
      {0x70, {4}, 0x71},  // foreground blue, background kept
      {0x07, {5}, 0x87},
      {0x1E, {8}, 0x00},
      {0x07, {30}, 0x00},
      {0x07, {31}, 0x04},
      {0x07, {36}, 0x03},
      {0x07, {41}, 0x47},
      {0x07, {43}, 0x67},
      {0x07, {47, 30}, 0x70},
      {0x1E, {3, 9, 38, 48, 255}, 0x1E},  // unknown values ignored
      {0x1E, {0, 1, 31}, 0x0C},           // applied in order
  };
  for (const Rendition& c : cases) {
    EXPECT_EQ(AnsiGraphicRendition(c.before, c.params.data(), int(c.params.size())), c.after)
        << "from " << int(c.before) << " first " << c.params[0];
  }
}

}  // namespace
