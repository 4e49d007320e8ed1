#include "door/io/special.h"

#include <gtest/gtest.h>

#include "door/core/door_state.h"
#include "tests/door/input_fixture.h"

namespace {

class SpecialTest : public InputFixture {
 protected:
  static std::string Run(const std::string& word, const std::string& arg) {
    door.specialName = word;
    door.specialArg = arg;
    SpecialFunction();
    return door.specialResult;
  }
};

struct NameCase {
  const char* stored;
  const char* shown;
};

TEST_F(SpecialTest, NameGivesProperCase) {
  const NameCase cases[] = {
      {"JOHN O'BRIEN", "John O'Brien"},  // capitals after the blank and the apostrophe stay
      {"john o'brien", "John O'Brien"},
      {"MARY-ANN SMITH", "Mary-ann Smith"},  // a hyphen is no separator
      {"ST. JOHN", "St. john"},              // the blank after the full stop is the skipped one
      {"st. john", "St. john"},
      {"JOHN  SMITH", "John  smith"},  // the second blank is skipped, not the S
      {"J.R. EWING", "J.R. ewing"},    // initials stay as they are
      {"  anna lee  ", "Anna Lee"},    // blanks at both ends go
      {"O'", "O'"},                    // a separator at the end has nothing after it
      {"x", "X"},
      {"\x8eRNE 42", "\x8erne 42"},  // only A-Z and a-z change
  };
  for (const NameCase& c : cases) EXPECT_EQ(Run("NAME", c.stored), c.shown) << c.stored;
}

TEST_F(SpecialTest, NameOfEmptyTextKeepsTheLastResult) {
  door.specialResult = "kept";
  EXPECT_EQ(Run("NAME", ""), "kept");
}

TEST_F(SpecialTest, TextFunctions) {
  struct Case {
    const char* word;
    std::string arg;
    std::string result;
  };
  const Case cases[] = {
      {"LTRIM", "  a b  ", "a b  "},
      {"RTRIM", "  a b  ", "  a b"},
      {"UPPER",
       "abc \x8e"
       "1",
       "ABC \x8e"
       "1"},
      {"LOWER",
       "ABC \x8e"
       "1",
       "abc \x8e"
       "1"},
      {"lower", "MiXeD", "mixed"},  // the word is upper-cased before it is compared
      {"REVERSECHAR", "abcde", "edcba"},
      {"REVERSEBIT", "A", std::string(1, char(190))},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.word, c.arg), c.result) << c.word;
}

TEST_F(SpecialTest, WordIsUpperCasedInPlaceAndUnknownWordsChangeNothing) {
  door.specialResult = "before";
  EXPECT_EQ(Run("nosuch", "x"), "before");
  EXPECT_EQ(door.specialName, "NOSUCH");
  EXPECT_EQ(door.specialArg, "x");
}

TEST_F(SpecialTest, LongWordsNeedTheirFullLength) {
  door.specialResult = "before";
  EXPECT_EQ(Run("REVERSE", "ab"), "before");
  EXPECT_EQ(Run("REVERSEBITS", "\xff"), std::string(1, '\0'));
}

TEST_F(SpecialTest, CodeTwiceGivesTheTextBack) {
  door.timeCheckFlag = "Y";
  std::string coded = Run("CODE", "secret text");
  EXPECT_NE(coded, "secret text");
  EXPECT_EQ(Run("CODE", coded), "secret text");
  door.timeCheckFlag = "";
  EXPECT_EQ(Run("CODE", "plain"), "plain");
}

TEST_F(SpecialTest, DayOfWeekHasALeadingBlank) {
  pc::DateTime sunday = Clock().Now();
  sunday.year = 2026, sunday.month = 12, sunday.day = 20, sunday.weekday = 0;
  Clock().Set(sunday);
  EXPECT_EQ(Run("DAYOFWEEK", ""), " 1");
  sunday.day = 26, sunday.weekday = 6;
  Clock().Set(sunday);
  EXPECT_EQ(Run("DAYO", ""), " 7");
}

TEST_F(SpecialTest, ExistsTellsWhetherAFileOpens) {
  std::string path = WriteFile("THERE.TXT", "x");
  EXPECT_EQ(Run("EXIST", path), "Y");
  EXPECT_EQ(Run("EXIST", Dir() + "/MISSING.TXT"), "N");
  EXPECT_EQ(Run("EXIST", ""), "N");
}

TEST_F(SpecialTest, MorePromptAnswers) {
  struct Case {
    std::string key;
    const char* answer;
  };
  const Case cases[] = {{"c", "C"}, {"N", "N"}, {"y", "Y"}, {"\r", "Y"}, {"q", "Y"}};
  for (const Case& c : cases) {
    door.lineCount = 30;
    Type(c.key);
    EXPECT_EQ(Run("MORE", ""), c.answer) << c.key;
    EXPECT_EQ(door.lastInput, c.answer);
    EXPECT_EQ(door.lineCount, 0);
    EXPECT_EQ(door.skipInputLineEnd, 0);  // consumed by the prompt's own input
    // The prompt was rubbed out back to column 1 and no line end followed it.
    EXPECT_EQ(Screen(), "") << c.key;
  }
}

TEST_F(SpecialTest, KeyPauseWaitsForAnyKeyAndSetsNoResult) {
  door.specialResult = "before";
  Type("x");
  EXPECT_EQ(Run("PRESS", ""), "before");
  EXPECT_EQ(door.lastInput, "x");
  EXPECT_EQ(Screen(), "");
}

}  // namespace
