#include "app/screens.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/session.h"
#include "door/core/door_state.h"
#include "door/io/prompts.h"
#include "platform/machine/world.h"
#include "tests/app/main_fixture.h"

namespace {

struct PhoneCase {
  const char* text;
  const char* expected;
};

// Test names show the text, not the bytes of the record.
void PrintTo(const PhoneCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class ExpandPhoneCodeTest : public ::testing::TestWithParam<PhoneCase> {
 protected:
  void SetUp() override {
    pc::ResetWorld();
    app.phoneKeyMap = "A00B05C12Z99";
    app.phoneTable[0] = "1-900-555-0100";
    app.phoneTable[5] = "1-900-555-0105";
    app.phoneTable[12] = "1-900-555-0112";
  }
  void TearDown() override { pc::ResetWorld(); }
};

TEST_P(ExpandPhoneCodeTest, ReplacesTheFirstCode) {
  std::string text = GetParam().text;
  std::string result = ExpandPhoneCode(text);
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_EQ(text, result) << "the caller's variable receives the result";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ExpandPhoneCodeTest,
    ::testing::Values(
        PhoneCase{"Dial ~B~ now", "Dial 1-900-555-0105 now"}, PhoneCase{"~C~", "1-900-555-0112"},
        PhoneCase{"~A~ or ~B~", "1-900-555-0100 or ~B~"}, PhoneCase{"no code here", "no code here"},
        // An unknown key reads the map's first two characters: entry 0 here.
        PhoneCase{"Dial ~Q~", "Dial 1-900-555-0100"}, PhoneCase{"Dial ~~", "Dial 1-900-555-0100"},
        // Outside the table: no number rather than a stray read.
        PhoneCase{"Dial ~Z~!", "Dial !"},
        // A lone tilde is ordinary text.
        PhoneCase{"about ~5 minutes", "about ~5 minutes"}, PhoneCase{"~B", "~B"},
        PhoneCase{"~B~~", "1-900-555-0105~"}));

class ShowScreenTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MakeLocalCaller();
    WriteFile("SCR.ANS", Lines({"ansi 1", "ansi 2", "ansi 3", "ansi 4"}));
    WriteFile("SCR.TXT", Lines({"text 1", "text 2", "text 3", "text 4"}));
  }
};

TEST_F(ShowScreenTest, GraphicsModePicksTheVersion) {
  for (float mode : {0.0f, 1.0f, 2.0f}) {
    door.graphicsMode = mode;
    std::vector<std::string> buffer(26);
    ShowScreen(buffer, "SCR", 1, 1, 0, kScreenLoadOnly);
    EXPECT_EQ(buffer[1], mode == 0 ? "text 1" : "ansi 1") << mode;
  }
  EXPECT_EQ(ScreenFileName("VOXA1"), "VOXA1.ANS");
  app.screenDir = "SCREENS\\";
  door.graphicsMode = 0;
  EXPECT_EQ(ScreenFileName("VOXA1"), "SCREENS\\VOXA1.TXT");
}

TEST_F(ShowScreenTest, KeepsTheRangeAndItsCount) {
  std::vector<std::string> buffer(26);
  ShowScreen(buffer, "SCR", 2, 3, 0, kScreenLoadOnly);
  EXPECT_EQ(buffer[0], " 2");
  EXPECT_EQ(buffer[1], "ansi 2");
  EXPECT_EQ(buffer[2], "ansi 3");
  EXPECT_EQ(Screen(), "") << "load only shows nothing";

  // First 0 acts as 1; last 0 becomes 25 in the caller's variable; a short file keeps what
  // it has.
  float last = 0;
  ShowScreen(buffer, "SCR", 0, last, 0, kScreenLoadOnly);
  EXPECT_EQ(last, 25);
  EXPECT_EQ(buffer[0], " 4");
  EXPECT_EQ(buffer[4], "ansi 4");
}

TEST_F(ShowScreenTest, ALongRangeStaysInsideTheBuffer) {
  std::string many;
  for (int k = 1; k <= 40; ++k) many += "line " + std::to_string(k) + "\r\n";
  WriteFile("LONG.ANS", many);
  std::vector<std::string> buffer(26);
  ShowScreen(buffer, "LONG", 3, 40, 0, kScreenLoadOnly);
  ASSERT_EQ(buffer.size(), 26u);
  EXPECT_EQ(buffer[0], " 25");
  EXPECT_EQ(buffer[1], "line 3");
  EXPECT_EQ(buffer[25], "line 27");
}

TEST_F(ShowScreenTest, PhoneCodesAreExpandedAsTheLinesAreRead) {
  app.phoneKeyMap = "A05";
  app.phoneTable[5] = "1-900-555-0105";
  WriteFile("PH.ANS", Lines({"Call ~A~ today, or ~A~ tomorrow"}));
  std::vector<std::string> buffer(26);
  ShowScreen(buffer, "PH", 1, 1, 0, kScreenLoadOnly);
  EXPECT_EQ(buffer[1], "Call 1-900-555-0105 today, or ~A~ tomorrow");
}

TEST_F(ShowScreenTest, ModesShowEveryLineOrLeaveTheLastOneOpen) {
  std::vector<std::string> buffer(26);
  ShowScreen(buffer, "SCR", 1, 3, 0, kScreenAllLineEnds);
  EXPECT_EQ(Screen(), "ansi 1\nansi 2\nansi 3");
  PrintPlain("after", 0);
  EXPECT_EQ(Row(4), "after");
}

TEST_F(ShowScreenTest, LastLineOpenKeepsTheCursorAfterItsText) {
  WriteFile("OPEN.ANS", Lines({"first", "last line   "}));
  std::vector<std::string> buffer(26);
  ShowScreen(buffer, "OPEN", 1, 2, 0, kScreenLastLineOpen);
  PrintPlain("|here", 0);
  EXPECT_EQ(Screen(), "first\nlast line|here");
}

TEST_F(ShowScreenTest, AnEmptyRangeShowsNothing) {
  std::vector<std::string> buffer(26);
  ShowScreen(buffer, "SCR", 10, 12, 0, kScreenLastLineOpen);
  EXPECT_EQ(buffer[0], " 0");
  EXPECT_EQ(Screen(), "");
}

TEST_F(ShowScreenTest, AMissingScreenEndsTheDoorAfterOneRetry) {
  std::vector<std::string> buffer(26);
  bool shown = false;
  Watch("Internal Error 53 at 1070,  Closing Door", shown);
  int code = ExitCodeOf([&] { ShowScreen(buffer, "NOPE", 1, 22, 0, kScreenAllLineEnds); });
  EXPECT_EQ(code, kExitInternalError);
  EXPECT_TRUE(shown);
}

}  // namespace
