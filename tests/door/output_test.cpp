#include "door/io/output.h"

#include <string>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "drivers/screen/win.h"
#include "platform/machine/bios.h"
#include "tests/support/door/door_fixture.h"

namespace {

class OutputTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    DefineWindows();
    MakeLocalCaller();
    SetTime(12, 34);
    door.endMinute = 12 * 60 + 50;
  }
  static void Home() {
    int16_t err = 0;
    WinClear(1, err);
  }
  static int CursorColumn() {
    int16_t row = 0, col = 0, err = 0;
    WinGetCursor(1, row, col, err);
    return col;
  }
};

// The "@X" digit table: each digit as a foreground (intensity;code) and as a background.
struct Digit {
  char digit;
  int value;
  const char* asFore;
  const char* asBack;
};
constexpr Digit kDigits[] = {
    {'0', 0, "0;30", "40"},  {'1', 1, "0;34", "44"},  {'2', 2, "0;32", "42"},
    {'3', 3, "0;36", "46"},  {'4', 4, "0;31", "41"},  {'5', 5, "0;35", "45"},
    {'6', 6, "0;33", "43"},  {'7', 7, "0;37", "47"},  {'8', 8, "1;30", "18"},
    {'9', 9, "1;34", "19"},  {'A', 10, "1;32", "20"}, {'B', 11, "1;36", "21"},
    {'C', 12, "1;31", "22"}, {'D', 13, "1;35", "23"}, {'E', 14, "1;33", "24"},
    {'F', 15, "1;37", "25"},
};

TEST_F(OutputTest, ColourCodeTable) {
  for (const Digit& d : kDigits) {
    SCOPED_TRACE(std::string("digit ") + d.digit);
    std::string seq;
    ColorSequence(seq, float(d.value), 0);
    EXPECT_EQ(seq, std::string("\x1b[") + d.asFore + ";40m");
    ColorSequence(seq, 7, float(d.value));
    EXPECT_EQ(seq, std::string("\x1b[0;37;") + d.asBack + "m");

    Home();
    EmitText(std::string("@X0") + d.digit + "F");
    EXPECT_EQ(CharAt(1, 1), 'F');
    EXPECT_EQ(AttrAt(1, 1), d.value);
    EXPECT_EQ(door.currentFore, d.value);
    EXPECT_EQ(door.currentBack, 0);

    Home();
    EmitText(std::string("@X") + d.digit + "7B");
    EXPECT_EQ(CharAt(1, 1), 'B');
    // Background digits 8-F land in the blink bit of the local attribute.
    EXPECT_EQ(AttrAt(1, 1), d.value * 16 + 7);
    EXPECT_EQ(door.currentFore, 7);
    EXPECT_EQ(door.currentBack, d.value);
  }
}

TEST_F(OutputTest, ColourCodesCutOffOrMalformed) {
  struct {
    const char* text;
    uint8_t attr;  // of the first visible character, or of the window when there is none
  } cases[] = {
      {"@X1fA", 0x1F},  // small hexadecimal letters are digits too
      {"@X3zA", 0x30},  // a non-digit counts as 0 and is consumed
      {"@X4", 0x40},    // foreground cut off by the end: black
      {"@X", 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Home();
    EmitText(c.text);
    LocalPrint("A", 0);  // shows the attribute in force after the text
    EXPECT_EQ(RowText(1, 1, 1), "A");
    EXPECT_EQ(AttrAt(1, 1), c.attr);
  }
}

TEST_F(OutputTest, AttributeCodesWorkFromCurrentColours) {
  Home();
  EmitText("@X1EB@XbB@XiI@XnN");
  EXPECT_EQ(RowText(1, 1, 4), "BBIN");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(AttrAt(1, 2), 0x9E);  // blinking
  EXPECT_EQ(AttrAt(1, 3), 0xE1);  // reversed
  EXPECT_EQ(AttrAt(1, 4), 0x1E);  // normal
  EXPECT_EQ(door.currentFore, 14);
  EXPECT_EQ(door.currentBack, 1);
}

TEST_F(OutputTest, VisibleTextOfCodesAndMacroSpans) {
  struct {
    const char* text;
    const char* visible;
  } cases[] = {
      {"A@@B", "AB"},
      {"A@BC", "AC"},  // a lone "@" takes the next character with it
      {"AB@", "AB"},
      {"X@NOSUCHNAME@Y", "XY"},  // not a macro: the span vanishes, Y is kept
      {"@X1FHi @X0Cthere", "Hi there"},
      {"@Xb@Xi@XnZ", "Z"},
      {"a@x12b", "a12b"},  // "@x" is no colour code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripCodes(c.text), c.visible);
    Home();
    EmitText(c.text);
    std::string visible = c.visible;
    EXPECT_EQ(RowText(1, 1, 12), visible + std::string(12 - visible.size(), ' '));
  }
}

TEST_F(OutputTest, LocalEchoOffHidesPlainCharactersOnly) {
  door.localEchoOff = 1;
  Home();
  EmitText("HIDDEN@X1F");
  EXPECT_EQ(RowText(1, 1, 6), "      ");
  EXPECT_EQ(door.currentFore, 15);
}

TEST_F(OutputTest, ColorSequenceKeepFlagsAndPlainCallers) {
  std::string seq = "untouched";
  door.currentFore = 3;
  door.currentBack = 1;
  ColorSequence(seq, -5, 4);
  EXPECT_EQ(seq, "untouched");
  EXPECT_EQ(door.currentFore, 3);
  EXPECT_EQ(door.currentBack, 1);

  door.blinkFlag = 1;
  ColorSequence(seq, 14, 1);
  EXPECT_EQ(seq, "\x1b[1;33;44m\x1b[5m");
  Home();
  LocalPrint("A", 0);
  EXPECT_EQ(AttrAt(1, 1), 0x9E);
  door.blinkFlag = 0;

  door.reverseFlag = 1;
  ColorSequence(seq, 2, 0);
  EXPECT_EQ(seq, "\x1b[0;32;40m\x1b[7m");
  Home();
  LocalPrint("A", 0);
  EXPECT_EQ(AttrAt(1, 1), 0x20);  // black on the foreground colour
  door.reverseFlag = 0;

  door.graphicsMode = 0;
  ColorSequence(seq, 12, 0);
  EXPECT_EQ(seq, "");
  Home();
  LocalPrint("A", 0);
  EXPECT_EQ(AttrAt(1, 1), 0x0C);
  EXPECT_EQ(door.currentFore, 12);
}

TEST_F(OutputTest, DoorPrintChoosesForegroundOnly) {
  door.currentBack = 1;
  Home();
  std::string text = "GO";
  DoorPrint(text, 0, 0, 10);
  EXPECT_EQ(AttrAt(1, 1), 0x1A);
  DoorPrint("ON", 0, 0, -5);
  EXPECT_EQ(AttrAt(1, 3), 0x1A);
  EXPECT_EQ(door.currentFore, 10);
  EXPECT_EQ(RowText(1, 1, 4), "GOON");
}

TEST_F(OutputTest, DoorPrintCentresOnce) {
  door.centerColumn = 30;
  Home();
  std::string text = "HI";
  DoorPrint(text, 0, 0, 7);
  EXPECT_EQ(text, std::string(29, ' ') + "HI");
  EXPECT_EQ(door.centerColumn, 0);
  EXPECT_EQ(RowText(1, 30, 31), "HI");

  door.centerColumn = 30;
  LocalLocate(1, 35);  // already past the column: nothing is prefixed
  text = "X";
  DoorPrint(text, 0, 0, 7);
  EXPECT_EQ(text, "X");
  EXPECT_EQ(door.centerColumn, 0);
  EXPECT_EQ(CharAt(1, 35), 'X');
}

TEST_F(OutputTest, DoorPrintBlinkIsOneShot) {
  door.blinkFlag = 1;
  Home();
  std::string text = "B";
  DoorPrint(text, 0, 0, 14);
  EXPECT_EQ(text, "B\x1b[0m");
  EXPECT_EQ(door.blinkFlag, 0);
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
}

TEST_F(OutputTest, DoorPrintRefreshesTimeLeftUnlessSuppressedOnce) {
  door.timeLeft = 99;
  door.timeCheckFlag = "N";
  DoorPrint("A", 0, 0, 7);
  EXPECT_EQ(door.timeLeft, 99);
  EXPECT_EQ(door.timeCheckFlag, "Y");
  DoorPrint("B", 0, 0, 7);
  EXPECT_EQ(door.timeLeft, 16);
  // The status line is drawn before the text, so it already shows the new value.
  DoorPrint("C", 0, 0, 7);
  EXPECT_EQ(RowText(24, 62, 75), "Timeleft :  16");
}

TEST_F(OutputTest, DoorPrintLineEnds) {
  Home();
  door.lineCount = 3;
  DoorPrint("ONE", 0, 2, 7);
  EXPECT_EQ(door.lineCount, 5);
  DoorPrint("TWO", 0, 0, 7);
  EXPECT_EQ(RowText(1, 1, 3), "ONE");
  EXPECT_EQ(RowText(3, 1, 3), "TWO");
}

TEST_F(OutputTest, LineCountRestartsWithoutPause) {
  struct {
    float pauseMode, before, count, after;
  } cases[] = {{0, 23, 2, 25}, {0, 24, 1, 1}, {0, 30, 3, 3}, {7, 24, 1, 1}};
  for (const auto& c : cases) {
    door.pauseMode = c.pauseMode;
    door.lineCount = c.before;
    door.specialName = "";
    DoorNewLines(c.count);
    EXPECT_EQ(door.lineCount, c.after) << c.before << " + " << c.count;
    EXPECT_EQ(door.specialName, "");
  }
}

TEST_F(OutputTest, PagePauseHandsOverToSpecialFunction) {
  struct {
    float pauseMode;
    const char* name;
  } cases[] = {{1, "MORE"}, {2, "PRES"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::BiosPushKey('y');
    door.pauseMode = c.pauseMode;
    door.lineCount = 24;
    EXPECT_EQ(ExitCodeOf([] { DoorNewLines(1); }), -1);
    EXPECT_EQ(door.specialName, c.name);
    pc::BiosFlushKeys();
  }
}

TEST_F(OutputTest, AnsiColorSequences) {
  struct {
    float fore, back;
    const char* seq;
  } cases[] = {
      {14, 1, "\x1b[1;33;44m"},  {7, 0, "\x1b[0;37;40m"}, {0, 7, "\x1b[0;30;47m"},
      {8, 0, "\x1b[1;30;40m"},   {9, 4, "\x1b[1;34;41m"}, {7, 9, "\x1b[0;37;19m"},
      {15, 15, "\x1b[1;37;25m"},
  };
  for (const auto& c : cases) {
    float fore = c.fore, back = c.back;
    EXPECT_EQ(AnsiColor(fore, back), c.seq) << c.fore << " on " << c.back;
  }
  const int codes[] = {30, 34, 32, 36, 31, 35, 33, 37};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(AnsiColorCode(float(i)), codes[i]);
  EXPECT_EQ(AnsiColorCode(12), 12);
}

}  // namespace
