// Searching and browsing ads with the real door: a remote caller on COM1 (standard
// input/output) types at the search dialog, the ad screens and the end-of-list prompt; the
// caller's 80x25 screen is read from a real terminal emulator.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/vterm_screen.h"

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";
const char kAdOptions[] = "J)oin Voxa900, H)elp, M)ark/unmark, ";
const char kEndOptions[] = "[M)ainMenu]";

// Three ads in area code 555 (the middle one takes calls at home) and a category of its own
// for two more, so the walks know how many ads a search finds.
const char kAdText[] =
    "WSMNY555 11111AFirst of three, likes jazz.\r\n"
    "WSMNY555T22222BSecond of three, takes calls at home.\r\n"
    "WSMNY555 33333CThird of three, likes the sea.\r\n"
    "MSWCA777 44444DOne of two.\r\n"
    "MSWCA777 55555ETwo of two.\r\n";

class BrowseWalk : public ::testing::TestWithParam<bool> {
 protected:
  bool Ansi() const { return GetParam(); }

  void StartCaller() {
    door_.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", Ansi(), 45));
    door_.UseDropFile("DOOR.SYS");
    door_.Start({"DOOR.CFG"});
    Expect(kPause);
    door_.Type(" ");
    Expect("Choose an Option");
  }
  // Menu answer Enter starts a search; an empty area code searches all of them.
  void Search(const std::string& category, const std::string& areaCode) {
    door_.Type("\r");
    Expect("Choose a Category");
    door_.Type(category + "\r");
    Expect("Choose an Area Code [Enter=Any]");
    door_.Type(areaCode + "\r");
  }
  // Waits for the next showing of text, so a redrawn screen is not mistaken for the last one.
  void Expect(const std::string& text) {
    int times = ++shown_[text];
    ASSERT_TRUE(door_.WaitForSent(text, times))
        << "waiting for \"" << text << "\" #" << times << "\n"
        << door_.ScreenText() << door_.ErrorOutput();
    ReadScreen();
  }
  void ExpectAd(int pos, int count) {
    Expect("Rec# " + Right(pos) + " of " + Right(count) + " ");
    Expect(kAdOptions);
  }
  static std::string Right(int n) {
    std::string digits = std::to_string(n);
    return std::string(4 - digits.size(), ' ') + digits;
  }
  // The door speaks code page 437, as a BBS caller's terminal expects; the screen is read
  // the way such a terminal shows it.
  void ReadScreen() {
    // What the door sends right after the awaited text (the rest of a line) arrives too.
    door_.WaitForSent("\x01 not sent", 1, 0.25);
    std::string bytes = door_.Received();
    // A form feed clears a BBS terminal's screen.
    for (size_t at = bytes.find('\f'); at != std::string::npos; at = bytes.find('\f', at))
      bytes.replace(at, 1, "\x1b[H\x1b[2J");
    test::VtermScreen screen;
    screen.Feed(pc::Cp437ToUtf8(bytes));
    rows_.assign(1, "");
    for (int r = 0; r < screen.Rows(); ++r) rows_.push_back(screen.RowTrimmed(r));
    dump_ = screen.Dump();
  }
  const std::string& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
  bool ScreenHas(const std::string& text) const { return dump_.find(text) != std::string::npos; }
  // The screen row holding text; 0 when none does.
  int RowOf(const std::string& text) const {
    for (size_t row = 1; row < rows_.size(); ++row)
      if (rows_[row].find(text) != std::string::npos) return static_cast<int>(row);
    return 0;
  }
  // The box number of the ad shown last.
  std::string BoxShown() const {
    const std::string label = "\u2502 BOX# ";
    size_t at = dump_.rfind(label);
    return at == std::string::npos ? std::string() : dump_.substr(at + label.size(), 5);
  }
  // The last screen row holding text; 0 when none does.
  int LastRowOf(const std::string& text) const {
    for (size_t row = rows_.size() - 1; row >= 1; --row)
      if (rows_[row].find(text) != std::string::npos) return static_cast<int>(row);
    return 0;
  }
  // The first character of each box row of the ad shown last, top edge to bottom edge.
  std::string MarkColumn() const {
    int boxNumberRow = LastRowOf("\u2502 BOX# ");
    std::string marks;
    for (int r = boxNumberRow - 1; r <= boxNumberRow + 5 && r >= 1; ++r)
      marks += Row(r).empty() ? '?' : Row(r)[0];
    return marks;
  }
  void Leave() {
    Expect("Choose an Option");
    door_.Type("3\r");
    door_.WaitForExit();
    EXPECT_EQ(door_.ErrorOutput().find("Sanitizer"), std::string::npos) << door_.ErrorOutput();
    EXPECT_EQ(door_.ErrorOutput().find("runtime error"), std::string::npos) << door_.ErrorOutput();
  }

  DoorRunner door_;
  std::map<std::string, int> shown_;
  std::vector<std::string> rows_;
  std::string dump_;
};

TEST_P(BrowseWalk, AllCategoriesAnyAreaCode) {
  StartCaller();
  Search("", "");
  Expect("Searching  0) All for AC:ANY");
  // Every record of the shipped index matches; its stamp takes the space of two more.
  ExpectAd(1, static_cast<int>(door_.ReadFile("voxaidx.idx").size() / 7 - 2));
  EXPECT_TRUE(ScreenHas("< BROWSING ADS >")) << dump_;
  EXPECT_TRUE(ScreenHas("HOW TO ANSWER THIS AD:"));
  door_.Type("D");
  Expect(kEndOptions);
  EXPECT_TRUE(ScreenHas("J)oin Voxa900, H)elp, R)eview, [M)ainMenu]")) << dump_;
  door_.Type("M");
  Leave();
}

TEST_P(BrowseWalk, AdScreenRowByRow) {
  door_.UseAds(kAdText);
  StartCaller();
  Search("2", "");
  Expect("Searching  2) Men Seeking Women for AC:ANY");
  ExpectAd(1, 2);
  int top = RowOf("< BROWSING ADS >");
  ASSERT_NE(top, 0) << dump_;
  if (Ansi()) {
    EXPECT_EQ(top, 1);
  }
  EXPECT_EQ(Row(top), std::string(29, ' ') + "< BROWSING ADS >");
  EXPECT_EQ(Row(top + 1), "Rec#    1 of    2 Category:Men Seeking Women" + std::string(18, ' ') +
                              " State:CA  AC:777");
  EXPECT_EQ(
      Row(top + 2), " \u250c" + std::string() + [] {
        std::string line;
        for (int i = 0; i < 76; ++i) line += "\u2500";
        return line;
      }() + "\u2510");
  EXPECT_EQ(Row(top + 3).rfind(" \u2502 BOX# 44444 - One of two.  ", 0), 0u) << Row(top + 3);
  for (int r = top + 4; r <= top + 7; ++r)
    EXPECT_EQ(Row(r), " \u2502" + std::string(76, ' ') + "\u2502") << r;
  EXPECT_EQ(Row(top + 9), "HOW TO ANSWER THIS AD:");
  EXPECT_EQ(Row(top + 10),
            "On a voice line, dial 1-900-555-0163 (East), press 2, then BOX# ($1.95/min)");
  EXPECT_EQ(Row(top + 12),
            "CHOOSE J)oin Voxa900 TO LEARN HOW TO OBTAIN A PERSONAL ADD VIEWED BY 1000'S");
  EXPECT_EQ(Row(top + 13), "J)oin Voxa900, H)elp, M)ark/unmark, D)one, [N)ext]");
  door_.Type("N");
  ExpectAd(2, 2);
  door_.Type("D");
  Expect("No More Entries, ");
  door_.Type("M");
  Leave();
}

TEST_P(BrowseWalk, PagingMarkingReviewHelpAndJoin) {
  door_.UseAds(kAdText);
  StartCaller();
  Search("1", "555");
  Expect("Searching  1) Women Seeking Men for AC:555");
  ExpectAd(1, 3);
  std::string first = BoxShown();
  // H from an ad comes back to the same ad.
  door_.Type("H");
  Expect("H E L P   W H I L E   B R O W S I N G");
  Expect(kPause);
  door_.Type(" ");
  ExpectAd(1, 3);
  EXPECT_EQ(BoxShown(), first);
  door_.Type("N");
  ExpectAd(2, 3);
  std::string second = BoxShown();
  EXPECT_EQ(MarkColumn(), "       ") << dump_;
  door_.Type("M");
  ExpectAd(2, 3);
  // The mark stands in column 1 of every box line between the top and bottom edges.
  EXPECT_EQ(MarkColumn(), " >>>>> ") << dump_;
  EXPECT_TRUE(ScreenHas("S)how next marked, P)rev., [N)ext]")) << dump_;
  door_.Type("S");  // the only marked ad is the one shown: the search wraps back to it
  ExpectAd(2, 3);
  EXPECT_EQ(BoxShown(), second);
  door_.Type("N");
  ExpectAd(3, 3);
  std::string third = BoxShown();
  EXPECT_TRUE(ScreenHas("J)oin Voxa900, H)elp, M)ark/unmark, [D)one] S)how next marked, P)rev."))
      << dump_;
  door_.Type("M");
  ExpectAd(3, 3);
  door_.Type("S");
  ExpectAd(2, 3);
  EXPECT_EQ(BoxShown(), second);
  door_.Type("S");
  ExpectAd(3, 3);
  EXPECT_EQ(BoxShown(), third);
  door_.Type("P");
  ExpectAd(2, 3);

  // D in the middle: the end-of-list options without a message; help returns to the next ad.
  door_.Type("D");
  Expect(kEndOptions);
  int options = LastRowOf(kEndOptions);
  EXPECT_EQ(Row(options).find("No More Entries"), std::string::npos) << dump_;
  EXPECT_NE(Row(options).find("J)oin Voxa900, H)elp, S)how next marked, R)eview, [M)ainMenu]"),
            std::string::npos)
      << dump_;
  door_.Type("H");
  Expect("H E L P   W H I L E   B R O W S I N G");
  Expect(kPause);
  door_.Type(" ");
  ExpectAd(3, 3);
  EXPECT_EQ(BoxShown(), third);

  // Enter at the last ad: the prompt without the message; review keeps the marks.
  door_.Type("\r");
  Expect(kEndOptions);
  EXPECT_EQ(Row(LastRowOf(kEndOptions)).find("No More Entries"), std::string::npos) << dump_;
  door_.Type("R");
  ExpectAd(1, 3);
  door_.Type("N");
  ExpectAd(2, 3);
  EXPECT_EQ(MarkColumn(), " >>>>> ") << dump_;

  // J from an ad comes back to the same ad.
  door_.Type("J");
  Expect("J O I N   V O X A 9 0 0");
  Expect(kPause);
  door_.Type(" ");
  ExpectAd(2, 3);
  EXPECT_EQ(BoxShown(), second);
  door_.Type("N");
  ExpectAd(3, 3);

  // D at the last ad: "No More Entries, "; S from there starts after position 1.
  door_.Type("D");
  Expect("No More Entries, ");
  Expect(kEndOptions);
  door_.Type("S");
  ExpectAd(2, 3);
  door_.Type("D");
  Expect(kEndOptions);
  // J from the end-of-list prompt goes back to the main menu.
  door_.Type("J");
  Expect("J O I N   V O X A 9 0 0");
  Expect(kPause);
  door_.Type(" ");
  Expect("Choose an Option");

  // A category of type 1 shows its own screen instead of ads, without asking an area code.
  door_.Type("\r");
  Expect("Choose a Category");
  door_.Type("8\r");
  Expect("T H E   V O X A 9 0 0   C L U B   L I N E");
  Expect(kPause);
  EXPECT_EQ(door_.CountSent("Choose an Area Code"), 1);
  door_.Type(" ");
  Leave();
}

// A modern terminal's keys: DEL erases at a prompt and a cursor key there is no key at all;
// at an ad the cursor keys page as P and N do; elsewhere none of a sequence's bytes is a key
// (ESC [ D once ended the list as D).
TEST_P(BrowseWalk, ModernTerminalKeysAtPromptsAndAds) {
  door_.UseAds(kAdText);
  StartCaller();
  door_.Type("\r");
  Expect("Choose a Category");
  door_.Type(
      "2\x7f"
      "1\r");
  Expect("Choose an Area Code [Enter=Any]");
  door_.Type("5\x1b[D55\x1bOA\r");
  Expect("Searching  1) Women Seeking Men for AC:555");
  ExpectAd(1, 3);
  door_.Type("\x1b[C");  // Right
  ExpectAd(2, 3);
  door_.Type("\x1bOB");  // Down, as a terminal in application mode sends it
  ExpectAd(3, 3);
  door_.Type("\x1b[A");  // Up
  ExpectAd(2, 3);
  door_.Type("\x1b[5~");  // PgUp
  ExpectAd(1, 3);
  door_.Type("\x1b[1;5C");  // Ctrl-Right
  ExpectAd(2, 3);
  door_.Type("\x1b[D");  // Left
  ExpectAd(1, 3);
  door_.Type("D");
  Expect(kEndOptions);
  // At the end-of-list prompt no cursor key is offered: none of them does anything.
  int ads = door_.CountSent("Rec# ");
  door_.Type("\x1b[D\x1b[H\x1b[3~");
  door_.WaitForQuiet(0.5);
  EXPECT_EQ(door_.CountSent("Rec# "), ads);
  EXPECT_EQ(door_.CountSent("Choose an Option"), 1);
  door_.Type("M");
  Leave();
}

TEST_P(BrowseWalk, CallThruAdWaitsForAListedKey) {
  door_.UseAds(kAdText);
  StartCaller();
  Search("1", "555");
  Expect("Searching  1) Women Seeking Men for AC:555");
  ExpectAd(1, 3);
  // Page to the ad that takes calls at home.
  for (int pos = 2; pos <= 3 && BoxShown() != "22222"; ++pos) {
    door_.Type("N");
    ExpectAd(pos, 3);
  }
  ASSERT_EQ(BoxShown(), "22222") << dump_;
  int pos = std::stoi(Row(LastRowOf("Rec# ")).substr(5, 4));
  int call = LastRowOf("(Call Thru) - This person takes calls at home!! Dial ");
  ASSERT_NE(call, 0) << dump_;
  EXPECT_EQ(Row(call),
            " \u2502(Call Thru) - This person takes calls at home!! Dial "
            "1-900-555-0142 (24hr)  \u2502");
  std::string blinking = "\x1b[5m(Call Thru)\x1b[0;1m";
  int before = door_.CountSent("(Call Thru)");
  door_.Type("X");  // not on the option line
  door_.WaitForSent("\x01 not sent", 1, 4.5);
  if (Ansi()) {
    // The marker is redrawn, steady and blinking in turn, and X changed nothing.
    EXPECT_GE(door_.CountSent("(Call Thru)"), before + 2);
    EXPECT_EQ(door_.CountSent("Rec# "), pos);
    door_.Type("N");  // listed at position 1 and 2; at 3 D)one stands for moving on
    if (pos == 3) door_.Type("D");
    Expect(pos == 3 ? kEndOptions : "Rec# " + Right(pos + 1));
    EXPECT_NE(door_.Received().find(blinking), std::string::npos);
  } else {
    // A plain-text caller sees the marker without escape codes, and any key moves on.
    EXPECT_EQ(door_.Received().find("\x1b[5m"), std::string::npos);
    EXPECT_GE(door_.CountSent("Rec# "), pos + (pos < 3 ? 1 : 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, BrowseWalk, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Ansi" : "PlainText";
                         });

}  // namespace
