#include <gtest/gtest.h>

#include <string>

#include "app/ad_screen.h"
#include "app/app_state.h"

namespace {

std::string Visible(std::string text) {
  for (const char* code : {"@X0E", "@X0F"}) {
    for (size_t at = text.find(code); at != std::string::npos; at = text.find(code))
      text.erase(at, 4);
  }
  return text;
}

TEST(TakeLineTest, WrapsAtTheLastBlankAndPads) {
  struct Case {
    std::string text;
    float width;
    std::string line;
    std::string rest;
  } cases[] = {
      {"short", 8, "short   ", ""},
      {"exactly8", 8, "exactly8", ""},
      {"", 3, "   ", ""},
      {"one two three", 8, "one two ", "three"},
      {"one   two three", 9, "one      ", "two three"},  // a blank just past the line is not seen
      {"aa bbbb cc", 7, "aa     ", "bbbb cc"},           // only blanks inside the line count
      {"one two   three", 10, "one two   ", "three"},    // trailing blanks cut, then padded
      {"abcdefghijkl mn", 5, "abcde", "fghijkl mn"},     // a word longer than the line
      {"abcde   fg", 5, "abcde", "fg"},
      {" leading words", 6, "      ", "leading words"},  // only a leading blank in reach
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TakeLine(text, c.width), c.line) << "'" << c.text << "'";
    EXPECT_EQ(text, c.rest) << "'" << c.text << "'";
  }
}

TEST(TakeLineTest, LongTextAlwaysMakesProgress) {
  std::string text(300, 'x');
  text[40] = ' ';
  int lines = 0;
  while (!text.empty() && lines < 100) {
    EXPECT_EQ(TakeLine(text, 75).size(), 75u);
    ++lines;
  }
  EXPECT_EQ(lines, 5);
}

TEST(CategoryNameTest, FindsTheCodeInTheCodeList) {
  ResetAppState();
  app.categoryCodeList = "WSM,MSW,WSW,";
  app.categoryName = {"", "Women", "Men", "Both"};
  struct Case {
    std::string code;
    std::string name;
  } cases[] = {
      {"WSM", "Women"}, {"MSW", "Men"},
      {"WSW", "Both"},  {"XYZ", "Women"},  // unlisted: the first category
      {"", "Women"},                       // a record too short for a code
      {"SM,", "Women"},                    // found across entries at position 2
  };
  for (const Case& c : cases) EXPECT_EQ(CategoryName(c.code), c.name) << c.code;
  ResetAppState();
}

TEST(BuildOptionLineTest, PiecesFollowPositionAndMarks) {
  struct Case {
    float mode, pos, count, marked;
    std::string line;
    std::string keys;
  } cases[] = {
      {0, 1, 5, 0,
       "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0EM@X0F)ark/unmark, @X0ED@X0F)one, "
       "[@X0EN@X0F)ext] ",
       "\rHJMDN"},
      {0, 3, 5, 1,
       "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0EM@X0F)ark/unmark, @X0ED@X0F)one, "
       "@X0ES@X0F)how next marked, @X0EP@X0F)rev., [@X0EN@X0F)ext] ",
       "\rHJMDSPN"},
      {0, 5, 5, 0,
       "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0EM@X0F)ark/unmark, [@X0ED@X0F)one] "
       "@X0EP@X0F)rev. ",
       "\rHJMDP"},
      {0, 5, 5, 2,
       "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0EM@X0F)ark/unmark, [@X0ED@X0F)one] "
       "@X0ES@X0F)how next marked, @X0EP@X0F)rev. ",
       "\rHJMDSP"},
      {0, 1, 1, 0, "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0EM@X0F)ark/unmark, [@X0ED@X0F)one] ",
       "\rHJMD"},
      {1, 1, 0, 0, "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, [@X0EM@X0F)ainMenu] ", "\rHJM"},
      {1, 1, 1, 1,
       "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0ES@X0F)how next marked, [@X0EM@X0F)ainMenu] ",
       "\rHJSM"},
      {1, 1, 2, 0, "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, @X0ER@X0F)eview, [@X0EM@X0F)ainMenu] ",
       "\rHJRM"},
  };
  for (const Case& c : cases) {
    ResetAppState();
    app.currentPos = c.pos;
    app.matchCount = c.count;
    app.markedCount = c.marked;
    float width = -1;
    EXPECT_EQ(BuildOptionLine(c.mode, width), c.line) << c.mode << " " << c.pos << "/" << c.count;
    EXPECT_EQ(app.validKeys, c.keys);
    EXPECT_EQ(width, static_cast<float>(Visible(c.line).size()));
  }
  ResetAppState();
}

TEST(SplitAdRecordTest, FixedColumnsAndShortLines) {
  AdRecord ad = SplitAdRecord("FRIWA206T10383BJogger, 40.");
  EXPECT_EQ(ad.categoryCode, "FRI");
  EXPECT_EQ(ad.state, "WA");
  EXPECT_EQ(ad.areaCode, "206");
  EXPECT_TRUE(ad.callThru);
  EXPECT_EQ(ad.boxNumber, "10383");
  EXPECT_EQ(ad.phoneKey, "B");
  EXPECT_EQ(ad.text, "Jogger, 40.");

  AdRecord lower = SplitAdRecord("FRIWA206t10383");
  EXPECT_FALSE(lower.callThru);  // only a capital T
  EXPECT_EQ(lower.phoneKey, "");
  EXPECT_EQ(lower.text, "");

  AdRecord tiny = SplitAdRecord("FRIW");
  EXPECT_EQ(tiny.state, "W");
  EXPECT_EQ(tiny.areaCode, "");
  EXPECT_EQ(tiny.boxNumber, "");
}

}  // namespace
