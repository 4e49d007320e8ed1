// The golden-screen comparison itself: a screen kept and read back matches, and each kind of
// change is reported at its row and columns, so a golden test cannot pass on a screen it
// does not look at.
#include "tests/support/platform/golden_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/platform/vterm_screen.h"

namespace {

// Box characters, colours, bright, blink and reverse, and a cleared screen's blanks.
const char kScreen[] =
    "\x1b[0;40m\x1b[2J\x1b[H"
    "\x1b[1;36;40m\u250c\u2500\u2510 Title\r\n"
    "\x1b[0;33;40mplain \x1b[1mbright \x1b[5mblink\x1b[0;40m \x1b[7mreverse\x1b[0;40m\r\n"
    "\x1b[1;37;44m on blue \x1b[0;40m\r\n"
    "prompt: ";

std::string Kept() {
  test::VtermScreen screen;
  screen.Feed(kScreen);
  return test::GoldenScreenText(screen, "a test screen");
}

TEST(GoldenScreen, AKeptScreenMatchesItself) {
  std::string kept = Kept();
  test::VtermScreen screen;
  screen.Feed(kScreen);
  EXPECT_EQ(test::GoldenScreenDiff(kept, screen), "") << kept;
  EXPECT_NE(kept.find(" 1 |\u250c\u2500\u2510 Title "), std::string::npos) << kept;
  EXPECT_NE(kept.find("cursor: row 4, column 9"), std::string::npos) << kept;
  EXPECT_NE(kept.find("fg 3 yellow, bg 0 black, bright, blink\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("fg 7 white, bg 4 blue, bright\n"), std::string::npos) << kept;
}

TEST(GoldenScreen, EachChangeIsReportedWhereItIs) {
  const struct {
    const char* what;
    const char* extra;  // bytes fed after the kept screen; the cursor goes back unless moved
    const char* diff;   // "" = no difference a caller could see
  } cases[] = {
      {"characters", "\x1b[1;5H\x1b[1;36;40mHowdy",
       "row 1, columns 5-9, characters: expected \"Title\", actual \"Howdy\"\n"},
      {"a box edge", "\x1b[1;3H\x1b[1;36;40m\u2500",
       "row 1, column 3, characters: expected \"\u2510\", actual \"\u2500\"\n"},
      {"a colour", "\x1b[2;1H\x1b[0;32;40mplain",
       "row 2, columns 1-5, attributes: expected fg 3 yellow, bg 0 black; actual fg 2 green, bg "
       "0 black\n"},
      {"blink", "\x1b[2;14H\x1b[0;1;33;40mblink",
       "row 2, columns 14-18, attributes: expected fg 3 yellow, bg 0 black, bright, blink; "
       "actual fg 3 yellow, bg 0 black, bright\n"},
      {"reverse", "\x1b[2;20H\x1b[0;40mreverse",
       "row 2, columns 20-26, attributes: expected fg default, bg 0 black, reverse; actual fg "
       "default, bg 0 black\n"},
      {"a blank's foreground, which nobody sees", "\x1b[3;20H\x1b[1;31;40m ", ""},
      {"a blank's background", "\x1b[3;20H\x1b[0;41m ",
       "row 3, column 20, attributes: expected fg default, bg 0 black; actual fg default, bg 1 "
       "red\n"},
  };
  std::string kept = Kept();
  for (const auto& c : cases) {
    test::VtermScreen screen;
    screen.Feed(kScreen);
    screen.Feed(std::string(c.extra) + "\x1b[4;9H");
    EXPECT_EQ(test::GoldenScreenDiff(kept, screen), c.diff) << c.what;
  }
  test::VtermScreen moved;
  moved.Feed(std::string(kScreen) + "\x1b[4;1H");
  EXPECT_EQ(test::GoldenScreenDiff(kept, moved),
            "cursor: expected row 4, column 9; actual row 4, column 1\n");
}

TEST(GoldenScreen, AnUnreadableFileIsSaidSo) {
  test::VtermScreen screen;
  std::string kept = Kept();
  EXPECT_EQ(test::GoldenScreenDiff(kept.substr(0, kept.find("attributes")), screen),
            "golden file: expected 25 rows of characters and of attributes\n");
  std::string noLegend = kept.substr(0, kept.find("legend:"));
  EXPECT_NE(test::GoldenScreenDiff(noLegend, screen).find("is not in the legend"),
            std::string::npos);
}

}  // namespace
