#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "drivers/screen/win.h"
#include "tests/app/main_fixture.h"

namespace {

using MainMenuTest = AppFixture;

TEST_F(MainMenuTest, MainMenuPromptGivesTheNumericValueOfTheAnswer) {
  MakeLocalCaller();
  WriteFile("VOXA2.ANS", Lines({"MENU", "1) soon  2) about  3) leave"}));
  struct Case {
    const char* keys;
    float option;
  } cases[] = {{"2\r", 2}, {"3\r", 3}, {"x\r", 0}, {"\r", 0}, {"7\r", 7}};
  for (const Case& c : cases) {
    int16_t err = 0;
    WinClear(1, err);
    TypeWhenShown("Choose an Option", c.keys);
    EXPECT_EQ(MainMenuPrompt(), c.option) << c.keys;
    EXPECT_EQ(Row(1), "MENU");
  }
}

}  // namespace
