// The sysop chats with a caller on the simulated line: both sides type, lines wrap at the
// screen edge, the chat time is given back, and the interrupted answer carries on.
#include <gtest/gtest.h>

#include <string>

#include "door/core/door_state.h"
#include "door/io/input.h"
#include "tests/door/input_fixture.h"
#include "tests/support/platform/vterm_screen.h"

namespace {

constexpr uint8_t kScanF10 = 68;
constexpr char kEsc[] = "\x1b";
constexpr const char* kCallerColour = "\x1b[1;36;40m";  // highlightColor 11
constexpr const char* kSysopColour = "\x1b[1;32;40m";   // 10
constexpr const char* kNoticeColour = "\x1b[1;37;40m";  // 15

class ChatTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    SetTime(14, 30);
    SetTimeLeft(60);
    MakeRemoteCaller();
    door.userName = "JANE CALLER";
    door.sysopName = "SAM SYSOP";
  }
  int Ask(const std::string& prompt, float& maxLength, float newLines = 0) {
    return ExitCodeOf([&] { DoorInput(prompt, newLines, maxLength, 14); });
  }
  // The caller's screen, from every byte the caller received.
  test::VtermScreen& CallerScreen() {
    caller_.Feed(Received());
    return caller_;
  }
  static std::string Greeting() { return "Hello, JANE CALLER. This is SAM SYSOP. "; }

 private:
  test::VtermScreen caller_;
};

TEST_F(ChatTest, BothSidesTypeInTheirColoursOnBothScreens) {
  float limit = 0;
  PressExtended(kScanF10);
  OnScreen(Greeting(), [this] { Line().Feed("hi sam\r"); });
  // The sysop answers once the caller's line has ended.
  When(
      [] {
        int row = 0, col = 0;
        Cursor(row, col);
        return Shows("hi sam") && col == 1;
      },
      [] { Type("hello jane\r"); });
  OnScreen("hello jane", [] { Type(kEsc); });
  OnScreen("Sysop ended chat at 14:30", [] { Type("\r"); });
  EXPECT_EQ(Ask("Choice: ", limit), -1);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(door.lastInput, "");

  std::string sent = Received();
  EXPECT_NE(sent.find(std::string(kNoticeColour) + "Sysop started chat at 14:30\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find(kSysopColour + Greeting()), std::string::npos);
  for (char c : std::string("hisam"))
    EXPECT_NE(sent.find(std::string(kCallerColour) + c), std::string::npos) << c;
  for (char c : std::string("hellojane"))
    EXPECT_NE(sent.find(std::string(kSysopColour) + c), std::string::npos) << c;
  size_t ended = sent.find("Sysop ended chat at 14:30");
  ASSERT_NE(ended, std::string::npos);
  EXPECT_GT(ended, sent.find(Greeting()));

  // Local screen: the caller's words in light cyan, the sysop's in light green.
  int row = 0, col = 0;
  Find("hi sam", row, col);
  ASSERT_GT(row, 0) << Screen();
  EXPECT_EQ(AttrAt(row, col), 0x0B);
  Find("hello jane", row, col);
  ASSERT_GT(row, 0);
  EXPECT_EQ(AttrAt(row, col), 0x0A);
  Find("Sysop started chat at 14:30", row, col);
  EXPECT_EQ(AttrAt(row, col), 0x0F);

  // The caller's terminal shows the same chat in the same colours.
  test::VtermScreen screen;
  screen.Feed(sent);
  // Colours as the emulator shows them: cyan and green, both bright.
  auto colourOf = [&screen](const std::string& text, int& fg, bool& bold) {
    for (int r = 0; r < screen.Rows(); ++r) {
      size_t at = screen.Row(r).find(text);
      if (at == std::string::npos) continue;
      fg = screen.Cell(r, int(at)).fg;
      bold = screen.Cell(r, int(at)).bold;
      return true;
    }
    return false;
  };
  int fg = -1;
  bool bold = false;
  bool sawCaller = colourOf("hi sam", fg, bold) && fg == 6 && bold;
  bool sawSysop = colourOf("hello jane", fg, bold) && fg == 2 && bold;
  EXPECT_TRUE(sawCaller) << screen.Dump();
  EXPECT_TRUE(sawSysop) << screen.Dump();
}

TEST_F(ChatTest, WordReachingColumn79MovesToTheNextLine) {
  float limit = 0;
  // The greeting fills columns 1-39; 39 more characters bring the cursor to column 79 in the
  // middle of "lazy".
  PressExtended(kScanF10);
  OnScreen(Greeting(),
           [this] { Line().Feed("the quick brown fox jumps over the lazy dog and cat\r"); });
  OnScreen("lazy dog and cat", [] { Type(kEsc); });
  OnScreen("Sysop ended chat", [] { Type("\r"); });
  EXPECT_EQ(Ask("", limit), -1);

  int row = 0, col = 0;
  Find(Greeting() + "the quick brown fox jumps over the", row, col);
  ASSERT_GT(row, 0) << Screen();
  EXPECT_EQ(col, 1);
  EXPECT_EQ(RowText(row, 74, 80), std::string(7, ' ')) << "the partial word left the line";
  EXPECT_EQ(RowText(row + 1).substr(0, 17), "lazy dog and cat ");

  std::string sent = Received();
  std::string rubOut;
  for (int i = 0; i < 5; ++i) rubOut += "\b \b";  // the blank and "lazy"
  EXPECT_NE(sent.find("y" + rubOut + "\r\nlazy"), std::string::npos);
}

TEST_F(ChatTest, WrappedWordIsTypedAgainAsItWasTyped) {
  float limit = 0;
  // 35 characters, then a word with codes in it that reaches column 79.
  PressExtended(kScanF10);
  OnScreen(Greeting(), [this] { Line().Feed("the quick brown fox jumps over the @X0C@USER@x\r"); });
  OnScreen("@USER@x", [] { Type(kEsc); });
  OnScreen("Sysop ended chat", [] { Type("\r"); });
  EXPECT_EQ(Ask("", limit), -1);
  int row = 0, col = 0;
  Find("@X0C@USER@x", row, col);
  ASSERT_GT(row, 0) << Screen();
  EXPECT_EQ(col, 1);
  EXPECT_EQ(AttrAt(row, col + 3), 0x0B) << "still the caller's colour";
  EXPECT_EQ(Screen().find("JANE CALLERx"), std::string::npos);
}

TEST_F(ChatTest, PartlyTypedAnswerIsShownAgainAndCompleted) {
  float limit = 10;
  Line().Feed("ja");
  OnScreen("Your name: ja", [] { PressExtended(kScanF10); });
  OnScreen(Greeting(), [] { Type("one moment\r"); });
  OnScreen("one moment", [] { Type(kEsc); });
  OnScreen("Sysop ended chat", [this] { Line().Feed("ne\r"); });
  EXPECT_EQ(Ask("Your name: ", limit), -1);
  EXPECT_EQ(door.lastInput, "jane");
  EXPECT_EQ(limit, 10);

  std::string screen = Screen();
  EXPECT_EQ(Count(screen, "Your name: "), 2) << screen;
  EXPECT_NE(screen.find("Sysop ended chat at 14:30\n\n\nYour name: jane"), std::string::npos)
      << screen;
  test::VtermScreen& caller = CallerScreen();
  bool shownAgain = false;
  for (int r = 0; r < caller.Rows(); ++r) shownAgain |= caller.RowTrimmed(r) == "Your name: jane";
  EXPECT_TRUE(shownAgain) << caller.Dump();
}

TEST_F(ChatTest, ChatMinutesAreGivenBack) {
  struct Case {
    double seconds;
    float credited;
  };
  for (Case c : {Case{230, 3}, Case{59, 0}}) {
    SetTime(10, 0);
    SetTimeLeft(60);
    float before = door.endMinute;
    float limit = 0;
    PressExtended(kScanF10);
    AfterSeconds(c.seconds, [] { Type(kEsc); });
    OnScreen("Sysop ended chat at", [] { Type("\r"); });
    EXPECT_EQ(Ask("", limit), -1);
    EXPECT_EQ(door.endMinute, before + c.credited) << c.seconds;
    ClearScreenForTest();
  }
}

TEST_F(ChatTest, ChatStartedByTheCallReturnsTheEarlierAnswer) {
  door.lastInput = "kept";
  float limit = 0;
  OnScreen(Greeting(), [this] { Line().Feed("bye\r"); });
  OnScreen("bye", [] { Type(kEsc); });
  EXPECT_EQ(Ask("never shown", limit, 5), -1);
  EXPECT_EQ(door.lastInput, "kept");
  EXPECT_EQ(Screen().find("never shown"), std::string::npos);
}

TEST_F(ChatTest, SilenceInAChatStillTimesOut) {
  float limit = 0;
  door.inputTimeoutSeconds = 60;
  double expired = 0;
  PressExtended(kScanF10);
  // The message follows the greeting on its line and wraps.
  NoteWhenShown("Sorry, but your keyboard time", expired);
  double start = Now();
  EXPECT_EQ(Ask("", limit), 0);
  ExpectWithinSecond(expired, start + 60);
}

}  // namespace
