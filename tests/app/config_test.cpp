#include "app/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "tests/app/main_fixture.h"

namespace {

struct ParseCase {
  const char* line;
  std::vector<std::string> fields;  // empty: no fields at all
};

// Test names show the text, not the bytes of the record.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << '"' << c.line << '"';
}

class ParseConfigLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseConfigLineTest, SplitsAsTheConfigurationReadsIt) {
  const ParseCase& c = GetParam();
  std::vector<std::string> fields;
  float count = -1;
  ParseConfigLine(c.line, fields, count);
  ASSERT_EQ(count, static_cast<float>(c.fields.size())) << c.line;
  ASSERT_EQ(fields.size(), 11u);
  for (size_t k = 0; k < c.fields.size(); ++k) EXPECT_EQ(fields[k + 1], c.fields[k]) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseConfigLineTest,
    ::testing::Values(ParseCase{"", {}}, ParseCase{"' a comment, with commas", {}},
                      ParseCase{"REM the files", {}}, ParseCase{"rem small letters", {}},
                      ParseCase{"ReM mixed", {}},
                      // Only "REM" and a blank make a comment.
                      ParseCase{"REMOTE,1", {"REMOTE", "1"}}, ParseCase{"REM", {"REM"}},
                      ParseCase{"WSM,1,1,Women", {"WSM", "1", "1", "Women"}},
                      // Blanks stay in the fields.
                      ParseCase{"A, b ,c", {"A", " b ", "c"}}, ParseCase{"  x", {"  x"}},
                      ParseCase{"\"Travelers' Corner\",2", {"Travelers' Corner", "2"}},
                      ParseCase{"Travelers' Corner,2", {"Travelers"}},
                      ParseCase{"a,b 'rest, ignored", {"a", "b "}},
                      // Commas split inside quotes too; the quotes themselves are dropped.
                      ParseCase{"\"a,b\"", {"a", "b"}}, ParseCase{"\"\"", {""}},
                      ParseCase{"x\"y\"z", {"xyz"}}, ParseCase{"a,,b,", {"a", "", "b", ""}},
                      ParseCase{",", {"", ""}},
                      // Ten fields at most; the rest of the line is dropped.
                      ParseCase{"1,2,3,4,5,6,7,8,9,10,11,12",
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}));

class ReadConfigTest : public AppFixture {
 protected:
  void Read(std::initializer_list<std::string> lines) {
    WriteFile("Voxa.cfg", Lines(lines));
    ReadConfig();
  }
};

TEST_F(ReadConfigTest, FilesSectionTakesThreeLinesAndCommentsUseOneUp) {
  Read({"*FILES", "IDX\\", "REM text directory left as it was", "SCR\\", "after,the,section"});
  EXPECT_EQ(app.indexDir, "IDX\\");
  EXPECT_EQ(app.textDir, "");
  EXPECT_EQ(app.screenDir, "SCR\\");
}

TEST_F(ReadConfigTest, FilesSectionAtTheEndOfTheFile) {
  Read({"' only two lines follow", "*f", "A\\", "B\\"});
  EXPECT_EQ(app.indexDir, "A\\");
  EXPECT_EQ(app.textDir, "B\\");
  EXPECT_EQ(app.screenDir, "");
}

TEST_F(ReadConfigTest, MenuSectionTakesFourFieldLinesOnly) {
  Read({"*menu",                            // small letter opens it too
        "WSM,1,1,Women Seeking Men",        //
        "MSW,2,1,Men Seeking Women,extra",  // 5 fields: skipped
        "XYZ,3,1",                          // 3 fields: skipped
        "' a comment line is skipped",      //
        "TRV,7,0,\"Travelers' Corner\"",    //
        "CLB,8,3, Club Line",               // the name keeps its blank
        "",                                 // ends the section
        "LAT,9,1,After the section"});
  ASSERT_EQ(app.categoryCount, 3);
  EXPECT_EQ(app.categoryCode[1], "WSM");
  EXPECT_EQ(app.categoryNumber[1], 1);
  EXPECT_EQ(app.categoryFlags[1], 1);
  EXPECT_EQ(app.categoryName[2], "Travelers' Corner");
  EXPECT_EQ(app.categoryNumber[3], 8);
  EXPECT_EQ(app.categoryFlags[3], 3);
  EXPECT_EQ(app.categoryName[3], " Club Line");
  EXPECT_EQ(app.categoryMenuLine[0], "@X0C 0@X0B) All");
  EXPECT_EQ(app.categoryMenuLine[1], "@X0C 1@X0B) Women Seeking Men");
  EXPECT_EQ(app.categoryMenuLine[3], "@X0C 3@X0B)  Club Line");
  EXPECT_EQ(app.categoryCodeList, "WSM,TRV,CLB,");
}

TEST_F(ReadConfigTest, MenuSectionEndsOnAShortLineAndAtATwoCharacterHeader) {
  Read({"*M", "WSM,1,1,Women Seeking Men"});
  EXPECT_EQ(app.categoryCount, 0);
  EXPECT_EQ(app.categoryMenuLine[0], "@X0C 0@X0B) All");

  Read({"*MENU", "WSM,1,1,Women", "abc", "MSW,2,1,Men"});
  EXPECT_EQ(app.categoryCount, 1);
  // A header of four characters keeps the section open.
  Read({"*MEN", "WSM,1,1,Women"});
  EXPECT_EQ(app.categoryCount, 1);
}

TEST_F(ReadConfigTest, MenuSectionKeepsTenCategoriesWithTwoDigitMenuNumbers) {
  std::vector<std::string> lines = {"*MENU"};
  for (int k = 1; k <= 12; ++k) {
    char code[4];
    std::snprintf(code, sizeof code, "C%02d", k);
    lines.push_back(std::string(code) + "," + std::to_string(k) + ",1,Name " + std::to_string(k));
  }
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  WriteFile("Voxa.cfg", all);
  ReadConfig();
  ASSERT_EQ(app.categoryCount, 10);
  EXPECT_EQ(app.categoryMenuLine[10], "@X0C10@X0B) Name 10");
  EXPECT_EQ(app.categoryMenuLine[9], "@X0C 9@X0B) Name 9");
  EXPECT_EQ(app.categoryCodeList.size(), 40u);
}

TEST_F(ReadConfigTest, CategoryCodesAreFittedToThreeCharacters) {
  Read({"*MENU", "AB,1,1,Short code", "ABCD,2,1,Long code", ""});
  EXPECT_EQ(app.categoryCodeList, "AB ,ABC,");
}

TEST_F(ReadConfigTest, ASecondMenuSectionReplacesTheFirst) {
  Read({"*MENU", "WSM,1,1,Women", "MSW,2,1,Men", "", "*MENU", "FRI,6,1,Friends", ""});
  EXPECT_EQ(app.categoryCount, 1);
  EXPECT_EQ(app.categoryName[1], "Friends");
  EXPECT_EQ(app.categoryCodeList, "FRI,");
}

TEST_F(ReadConfigTest, ALaterMenuSectionChangesTheCategoriesOnlyWhenItTakesALine) {
  struct Case {
    const char* what;
    std::vector<std::string> after;  // lines after the real section
    float count;
    std::string codes;
  };
  const std::vector<Case> cases = {
      {"two-character header, a category line after it", {"*M", "FRI,6,1,Friends"}, 2, "WSM,MSW,"},
      {"two-character header at the end of the file", {"*m"}, 2, "WSM,MSW,"},
      {"longer header followed by an empty line", {"*MENU", "", "FRI,6,1,Friends"}, 2, "WSM,MSW,"},
      {"a section of skipped lines only", {"*MENU", "FRI,6,1", "' none", ""}, 2, "WSM,MSW,"},
      {"a section that takes a line replaces the first",
       {"*MENU", "FRI,6,1,Friends", ""},
       1,
       "FRI,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string all = Lines({"*MENU", "WSM,1,1,Women", "MSW,2,1,Men", ""});
    for (const std::string& line : c.after) all += line + "\r\n";
    WriteFile("Voxa.cfg", all);
    ReadConfig();
    EXPECT_EQ(app.categoryCount, c.count);
    EXPECT_EQ(app.categoryCodeList, c.codes);
    EXPECT_EQ(app.categoryMenuLine[0], "@X0C 0@X0B) All");
    EXPECT_EQ(app.categoryName[1], c.count == 2 ? "Women" : "Friends");
  }
}

TEST_F(ReadConfigTest, PhoneSectionEndsAtTheFirstShortLine) {
  Read({"*PHONE",                //
        "0,1-900-555-0100",      //
        "16,1-900-555-0116",     //
        "17,outside the table",  // ignored
        "-1,outside the table",  // ignored
        "3,three,fields",        // skipped, does not end the section
        " 5,1-900-555-0105",     // leading blanks before the number are fine
        "2",                     // ends the section
        "4,1-900-555-0104"});
  EXPECT_EQ(app.phoneTable[0], "1-900-555-0100");
  EXPECT_EQ(app.phoneTable[16], "1-900-555-0116");
  EXPECT_EQ(app.phoneTable[5], "1-900-555-0105");
  EXPECT_EQ(app.phoneTable[3], "");
  EXPECT_EQ(app.phoneTable[4], "");
}

TEST_F(ReadConfigTest, PhoneKeysGetTheirTwoDigitForm) {
  Read({"*XKEYS", "A,5", "B,12", "C,05"});
  // "A,5" is three characters long: it is taken, and the section ends after it.
  EXPECT_EQ(app.phoneKeyMap, "A05");
  Read({"*XKEYS", "A,5 ", "B,12", "C,05", "D,1,2", "E,007", ""});
  EXPECT_EQ(app.phoneKeyMap, "A5 B12C05E07");
  // A new header clears the map.
  Read({"*XKEYS", "A,01", "", "*XKEYS", "B,02", ""});
  EXPECT_EQ(app.phoneKeyMap, "B02");
}

TEST_F(ReadConfigTest, UnknownHeadersAndStrayLinesAreIgnored) {
  Read({"*QUUX", "WSM,1,1,Women", "loose,line", "*", "*MENU", "MSW,2,1,Men", ""});
  EXPECT_EQ(app.categoryCount, 1);
  EXPECT_EQ(app.categoryName[1], "Men");
}

TEST_F(ReadConfigTest, TheSampleConfiguration) {
  std::ifstream in(SourceDir() + "/samples/Voxa.cfg", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  WriteFile("Voxa.cfg", bytes);
  ReadConfig();
  EXPECT_EQ(app.indexDir, "");
  EXPECT_EQ(app.categoryCount, 8);
  EXPECT_EQ(app.categoryCodeList, "WSM,MSW,WSW,MSM,SEN,FRI,TRV,CLB,");
  int withoutAds = 0;
  for (int k = 1; k <= 8; ++k) {
    int flags = static_cast<int>(app.categoryFlags[k]);
    if ((flags & 30) / 2 == 1) ++withoutAds;
  }
  EXPECT_EQ(withoutAds, 1);
  EXPECT_EQ(app.categoryName[7], "Travelers' Corner");
  EXPECT_EQ(app.phoneKeyMap, "A00B01C02D03E04F05");
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(app.phoneTable[k].size(), 21u) << k;
}

}  // namespace
