// The door as a BBS runs it: a remote caller on COM1 (standard input/output), the main menu
// walked by typing, the caller's 80x25 screen read from a real terminal emulator.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "tests/support/platform/door_runner.h"

namespace {

const char kCloseReset[] = "\x1b[0m\x1b[255D";
const char kPause[] = "Press [ANY KEY] to continue:";

std::string Line(const std::string& file, int number) {
  size_t start = 0;
  for (int k = 1; k < number; ++k) {
    start = file.find("\r\n", start);
    if (start == std::string::npos) return "<missing>";
    start += 2;
  }
  return file.substr(start, file.find("\r\n", start) - start);
}

class MenuWalk : public ::testing::TestWithParam<bool> {
 protected:
  bool Ansi() const { return GetParam(); }
  void StartCaller() {
    // The drop file is named DOOR.SYS so the door picks the reader by its name. Hosts write
    // 52 lines; the door reads 31.
    dropIn_ = DoorRunner::DoorSys("JANE CALLER", Ansi(), 45);
    for (int n = 32; n <= 52; ++n) dropIn_ += "host line " + std::to_string(n) + "\r\n";
    door_.WriteFile("DOOR.SYS", dropIn_);
    door_.UseDropFile("DOOR.SYS");
    door_.Start({"DOOR.CFG"});
  }
  // Waits for the next showing of text, so a repainted screen is not mistaken for the last.
  void Expect(const std::string& text) {
    int times = ++shown_[text];
    ASSERT_TRUE(door_.WaitForSent(text, times))
        << "waiting for \"" << text << "\" #" << times << "\n"
        << door_.ScreenText() << door_.ErrorOutput();
  }
  DoorRunner door_;
  std::map<std::string, int> shown_;
  std::string dropIn_;
};

TEST_P(MenuWalk, WelcomeMenuOptionsAndLeaving) {
  StartCaller();
  Expect("V O X A 9 0 0   O N L I N E");
  Expect("Welcome, Jane!");
  Expect(kPause);
  if (Ansi()) {
    // A fresh screen: the welcome file from the top row, the pause right below its last line.
    EXPECT_NE(door_.Row(2).find("V O X A 9 0 0   O N L I N E"), std::string::npos)
        << door_.ScreenText();
    EXPECT_EQ(door_.Row(6), "  Welcome, Jane!");
    EXPECT_EQ(door_.Row(21).find(kPause), 25u) << door_.ScreenText();
  }
  door_.Type(" ");
  Expect("Choose an Option");
  EXPECT_NE(door_.ScreenText().find("M A I N   M E N U"), std::string::npos);

  door_.Type("1\r");
  Expect("This option is not yet available... COMING SOON!");
  Expect(kPause);
  door_.Type("x");
  Expect("Choose an Option");

  door_.Type("2\r");
  Expect("A B O U T   V O X A 9 0 0   O N L I N E");
  Expect(kPause);
  // The last line of the screen is left open: the pause follows on the same row.
  bool sameRow = false;
  for (int row = 1; row <= 25; ++row) {
    std::string text = door_.Row(row);
    if (text.find("Voxa900 Online") == 2 && text.find(kPause) != std::string::npos) sameRow = true;
  }
  EXPECT_TRUE(sameRow) << door_.ScreenText();
  door_.Type("x");
  Expect("Choose an Option");

  door_.Type("3\r");
  Expect("Returning you to Harbor Lights BBS");
  EXPECT_EQ(door_.WaitForExit(), 0) << door_.ErrorOutput();

  const std::string& received = door_.Received();
  size_t reset = received.find(kCloseReset);
  ASSERT_NE(reset, std::string::npos) << "the closing reset reaches every caller";
  if (Ansi()) {
    EXPECT_NE(received.find("\x1b["), reset) << "an ANSI caller gets colours before the end";
  } else {
    EXPECT_EQ(received.find('\x1b'), reset) << "no escape sequence before the closing reset";
    // The plain-text screens were shown.
    EXPECT_NE(received.find("+===="), std::string::npos);
  }

  // The drop file went back to the BBS with the caller's data.
  std::string drop = door_.ReadFile("DOOR.SYS");
  EXPECT_EQ(Line(drop, 1), "COM1:");
  EXPECT_EQ(Line(drop, 10), "JANE CALLER");
  EXPECT_EQ(Line(drop, 20), Ansi() ? "GR" : "NG");
  std::string left = Line(drop, 19);
  ASSERT_FALSE(left.empty());
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(left[0]))) << "a host reads a digit first";
  int minutes = std::stoi(left);
  EXPECT_GE(minutes, 43);
  EXPECT_LE(minutes, 45);
  // Every other line comes back as the host wrote it, the 21 the door does not read too.
  for (int n = 1; n <= 52; ++n) {
    if (n == 18 || n == 19) continue;
    EXPECT_EQ(Line(drop, n), Line(dropIn_, n)) << "line " << n;
  }
  EXPECT_EQ(drop.size() - drop.find("host line 32"), dropIn_.size() - dropIn_.find("host line 32"));
}

INSTANTIATE_TEST_SUITE_P(Callers, MenuWalk, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Ansi" : "PlainText"; });

TEST(MenuStartup, AMissingJoinScreenEndsTheStartBeforeTheWelcome) {
  DoorRunner door;
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  std::string drop = door.ReadFile("DOOR.SYS");
  door.UseDropFile("DOOR.SYS");
  door.RemoveFile("VOXA4.ANS");
  door.Start({"DOOR.CFG"});
  EXPECT_EQ(door.WaitForExit(), 1);
  EXPECT_NE(door.ErrorOutput().find("Cannot open the screen file VOXA4.ANS"), std::string::npos)
      << door.ErrorOutput();
  EXPECT_EQ(door.ReceivedText().find("V O X A 9 0 0"), std::string::npos)
      << "nothing of the welcome screen was sent";
  EXPECT_EQ(door.ReceivedText().find("Internal Error"), std::string::npos);
  EXPECT_EQ(door.ReadFile("DOOR.SYS"), drop) << "the caller was not served: nothing written back";
}

// What the README's first command shows: the door at the sysop's terminal in local mode.
TEST(MenuLocal, TheLocalLoginLeadsToTheWelcomeScreen) {
  DoorRunner door;
  door.SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
  door.SetTerminalUtf8(true);
  door.Start({"DOOR.CFG", "LOCAL"});
  ASSERT_TRUE(door.WaitForText("Please enter your full complete name"))
      << door.ScreenText() << door.ErrorOutput();
  door.Type("jane caller\r");
  ASSERT_TRUE(door.WaitForText("Do you want ANSI graphics")) << door.ScreenText();
  door.Type("y\r");
  ASSERT_TRUE(door.WaitForText(kPause)) << door.ScreenText();
  EXPECT_NE(door.ScreenText().find("V O X A 9 0 0   O N L I N E"), std::string::npos);
  EXPECT_NE(door.ScreenText().find("Welcome, Jane!"), std::string::npos) << door.ScreenText();
  EXPECT_NE(door.ScreenText().find("\u2554\u2550\u2550"), std::string::npos) << "box art";
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("3\r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
}

// A BBS that runs its door on a pseudo-terminal with a drop file saying "COM0:": the caller
// is local to the door and types at the console, also at the ad screen's single keys.
TEST(MenuLocal, ACallerLocalByTheDropFileUsesTheKeyboardAtTheAds) {
  DoorRunner door;
  std::string drop = DoorRunner::DoorSys("JANE CALLER", true, 45);
  drop.replace(0, 5, "COM0:");
  door.WriteFile("DOOR.SYS", drop);
  door.UseDropFile("DOOR.SYS");
  door.SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
  door.SetTerminalUtf8(true);
  door.Start({"DOOR.CFG"});
  ASSERT_TRUE(door.WaitForText(kPause)) << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForText("Choose a Category")) << door.ScreenText();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForText("Choose an Area Code")) << door.ScreenText();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForText("< BROWSING ADS >")) << door.ScreenText();
  ASSERT_TRUE(door.WaitForText("oin Voxa900")) << door.ScreenText();
  door.WaitForQuiet();
  door.Type("D");
  ASSERT_TRUE(door.WaitForText("ainMenu]")) << door.ScreenText();
  door.Type("M");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("3\r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
}

}  // namespace
