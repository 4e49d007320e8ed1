// The search dialog with a local caller typing the answers.
#include "app/search_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/match_list.h"
#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "tests/app/main_fixture.h"

namespace {

class SearchDialogTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MakeLocalCaller(1);
    WriteFile("VOXA3.ANS", Lines({"SEARCH HEAD", "second", "third", "NEVER SHOWN"}));
    app.categoryCount = 3;
    app.categoryFlags = {0, 1, 0, 2};
    for (int k = 0; k <= 3; ++k)
      app.categoryMenuLine[k] = "@X0C " + std::to_string(k) + "@X0B) Cat" + std::to_string(k);
    app.howToShown = 1;
  }
};

TEST_F(SearchDialogTest, AnswersGiveCategoryAreaCodeAndType) {
  struct Case {
    std::string keys;  // the category answer, then the area code answer after a '|'
    float category;
    std::string area;
    float type;
    std::string searching;
  } cases[] = {
      {"\r|\r", 0, "ANY", 0, "Searching  0) Cat0 for AC:ANY"},  // all, any area code
      {"\r|212\r", 0, "212", 0, "Searching  0) Cat0 for AC:212"},
      {"1\r|0\r", 1, "ANY", 0, "Searching  1) Cat1 for AC:ANY"},   // 0 keeps ANY
      {"1\r|ab\r", 1, "ANY", 0, "Searching  1) Cat1 for AC:ANY"},  // not a number
      {"2\r", 2, "ANY", 0, "Searching  2) Cat2 for AC:ANY"},       // flag bit 0 clear: no ask
      {"3\r", 3, "ANY", 1, "Searching  3) Cat3 for AC:ANY"},       // flags 2: type 1
      {"99\r-1\r1\r|305\r", 1, "305", 0, "Searching  1) Cat1 for AC:305"},  // asked again
  };
  for (const Case& c : cases) {
    int16_t err = 0;
    WinClear(1, err);  // the prompts of the case before are gone
    size_t bar = c.keys.find('|');
    TypeWhenShown("Choose a Category", c.keys.substr(0, bar));
    if (bar != std::string::npos) TypeWhenShown("Choose an Area Code", c.keys.substr(bar + 1));
    app.categoryFlags[0] = 0;
    float category = -1;
    ASSERT_EQ(ExitCodeOf([&] { category = SearchDialog(); }), -1) << c.keys << "\n" << Screen();
    EXPECT_EQ(category, c.category) << c.keys;
    EXPECT_EQ(app.areaCodeText, c.area) << c.keys;
    EXPECT_EQ(app.categoryType, c.type) << c.keys;
    EXPECT_EQ(app.endMessage, "No Entries Found, ");
    EXPECT_EQ(app.howToShown, 0);
    EXPECT_NE(Screen().find(c.searching), std::string::npos) << c.keys << "\n" << Screen();
    EXPECT_NE(Screen().find("SEARCH HEAD"), std::string::npos);
    EXPECT_EQ(Screen().find("NEVER SHOWN"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST_F(SearchDialogTest, AMissingIndexEndsTheDoorAfterOneRetry) {
  bool seen = false;
  app.indexDir = "NOWHERE/";
  Watch("Internal Error 76 at 1070,  Closing Door", seen);
  EXPECT_EQ(ExitCodeOf([] { BuildMatchList("ANY", 0); }), kExitInternalError);
  EXPECT_TRUE(seen);
  app.indexDir.clear();
  app.lastErrorLocation = 0;
  Watch("Internal Error 53 at 1070,  Closing Door", seen);
  EXPECT_EQ(ExitCodeOf([] { BuildMatchList("ANY", 0); }), kExitInternalError);
  EXPECT_TRUE(seen);
}

}  // namespace
