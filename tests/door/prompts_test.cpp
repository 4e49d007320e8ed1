#include "door/io/prompts.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/core/door_state.h"
#include "door/io/output.h"
#include "tests/door/input_fixture.h"

namespace {

class PromptsTest : public InputFixture {};

TEST(DeleteRangeTest, CutsOneBasedInclusiveRanges) {
  struct Case {
    float from, to;
    const char* result;
  };
  const Case cases[] = {
      {3, 5,
       "ab"
       "fghij"},
      {1, 10, ""},
      {0, 2, "cdefghij"},      // from below 1 keeps nothing in front
      {9, 15, "abcdefgh"},     // to past the end keeps nothing after
      {11, 12, "abcdefghij"},  // a range wholly after the text
      {5, 3,
       "abcd"
       "defghij"},  // from > to keeps the characters between twice
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeleteRange("abcdefghij", c.from, c.to), c.result) << c.from << "-" << c.to;
  EXPECT_EQ(DeleteRange("", 1, 3), "");
}

TEST_F(PromptsTest, RainbowStepsThroughTheBrightColours) {
  struct Case {
    float start;
    std::vector<int> colours;
  };
  const Case cases[] = {
      {9, {11, 10, 14, 12, 13, 9, 11}},
      {13, {9, 11, 10}},
      {7, {7, 7, 7}},
      {15, {15, 15}},
      {0, {0, 0}},
  };
  for (const Case& c : cases) {
    ClearScreenForTest();
    std::string text(c.colours.size(), 'x');
    PrintRainbow(text, 0, 0, c.start);
    for (size_t i = 0; i < c.colours.size(); ++i)
      EXPECT_EQ(AttrAt(1, int(i) + 1), c.colours[i]) << "start " << c.start << " char " << i;
  }
}

TEST_F(PromptsTest, RainbowShowsCodesAsTextButDropsALoneAt) {
  PrintRainbow("a@X0Cb", 0, 1, 9);
  EXPECT_EQ(Screen(), "aX0Cb");
}

TEST_F(PromptsTest, HighlightedColoursByCharacterClass) {
  // Each character with the colour it must show in, base colour 7.
  const std::string text = "Ab1 [x-]:.";
  const int colours[] = {11, 10, 12, 12, 15, 10, 13, 15, 14, 14};
  PrintHighlighted(text, 7, 0);
  EXPECT_EQ(RowText(1, 1, 10), text);
  for (size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(AttrAt(1, int(i) + 1), colours[i]) << "char " << i;
}

TEST_F(PromptsTest, HighlightedSwapsTheClassColourEqualToTheBase) {
  const struct {
    float base;
    char c;
    int colour;
  } cases[] = {{11, 'A', 14}, {10, 'a', 13}, {12, '5', 9}, {7, 'A', 11}};
  for (const auto& c : cases) {
    ClearScreenForTest();
    PrintHighlighted(std::string(1, c.c), c.base, 0);
    EXPECT_EQ(AttrAt(1, 1), c.colour) << c.c << " on base " << c.base;
  }
}

TEST_F(PromptsTest, PrintPlainKeepsTheColourAndHonoursTheCentreColumn) {
  DoorPrint(std::string(""), 0, 0, 12);
  door.centerColumn = 5;
  std::string text = "mid";
  PrintPlain(text, 1);
  EXPECT_EQ(text, "    mid");
  EXPECT_EQ(door.centerColumn, 0);
  EXPECT_EQ(RowText(1, 1, 7), "    mid");
  EXPECT_EQ(AttrAt(1, 5), 12);
  PrintPlain("next", 0);
  EXPECT_EQ(RowText(2, 1, 4), "next");
}

TEST_F(PromptsTest, InputBoxDrawsDashesAboveTheAnswer) {
  Type("ab\r");
  InputBox("Area code:", 5, 15, 14);  // a 10-character prompt
  EXPECT_EQ(RowText(1, 1, 16), std::string(9, ' ') + "(-----)");
  EXPECT_EQ(RowText(2, 1, 12), "Area code:ab");
  EXPECT_EQ(door.lastInput, "ab");

  // A single-key box has no dashes rather than a failure.
  ClearScreenForTest();
  Type("k");
  InputBox("Key:", -1, 15, 14);
  EXPECT_EQ(RowText(1, 1, 5), "   ()");
  EXPECT_EQ(door.lastInput, "k");
}

TEST_F(PromptsTest, PromptHotKeyField) {
  door.graphicsMode = 1;
  door.upperCaseInput = 1;
  Type("q\r");
  float length = 2;
  PromptHotKey("Pick", " one", 10, length, 14);
  EXPECT_EQ(door.lastInput, "Q");
  // The field is drawn, then the cursor goes back onto its first blank for the answer.
  EXPECT_EQ(RowText(1, 1, 13), "Pick one (q )");

  for (float mode : {0.0f, 2.0f}) {
    ClearScreenForTest();
    door.graphicsMode = mode;
    Type("\r");
    PromptHotKey("Pick", "", 10, length, 14);
    EXPECT_EQ(RowText(1, 1, 7), "Pick ? ") << mode;
  }
}

TEST_F(PromptsTest, GetKeyNeverWaits) {
  door.lastInput = "old";
  EXPECT_EQ(GetKey(), "");
  EXPECT_EQ(door.lastInput, "");
  Type("k");
  EXPECT_EQ(GetKey(), "k");
  EXPECT_EQ(door.lastInput, "k");
}

TEST_F(PromptsTest, ShowLinesCentresEachLine) {
  std::vector<std::string> lines = {"", "ab", "abcd"};
  ShowLines(lines, 1, 2);
  // Centre column (80 - 2) / 2 = 39: the text starts there.
  EXPECT_EQ(RowText(1), std::string(38, ' ') + "ab" + std::string(40, ' '));
  EXPECT_EQ(RowText(2), std::string(37, ' ') + "abcd" + std::string(39, ' '));
}

std::vector<std::string> TenLines() {
  std::vector<std::string> lines = {"not shown: element 0"};
  for (int i = 1; i <= 10; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

TEST_F(PromptsTest, ShowLinesStopsOnAnAbortKey) {
  for (const char* key : {" ", "\x0b", "\x18"}) {
    ClearScreenForTest();
    OnScreen("line 4", [key] { Type(key); });
    ShowLines(TenLines(), 0, 10);
    EXPECT_EQ(Screen(), "line 1\nline 2\nline 3\nline 4") << int(key[0]);
    int row = 0, col = 0;
    Cursor(row, col);  // no line end after the last line shown
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 7);
  }
}

TEST_F(PromptsTest, ShowLinesIgnoresAbortKeysWhenAskedAndOtherKeysAlways) {
  door.noAbortKeys = 1;
  OnScreen("line 4", [] { Type(" "); });
  ShowLines(TenLines(), 0, 10);
  EXPECT_EQ(Count(Screen(), "line "), 10);

  door.noAbortKeys = 0;
  ClearScreenForTest();
  OnScreen("line 2", [] { Type("q"); });
  ShowLines(TenLines(), 0, 10);
  EXPECT_EQ(Count(Screen(), "line "), 10);
  EXPECT_EQ(GetKey(), "");  // the key was consumed by the listing
}

}  // namespace
