// The caller on the simulated line while the sysop sits at the local keyboard.
#include <gtest/gtest.h>

#include <csignal>

#include "door/core/door_state.h"
#include "door/io/input.h"
#include "door/io/key_sequence.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "drivers/serial/com.h"
#include "platform/machine/signals.h"
#include "tests/door/input_fixture.h"

namespace {

class RemoteInputTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    MakeRemoteCaller();
  }
  void TearDown() override {
    pc::ResetSignals();
    InputFixture::TearDown();
  }
  int Ask(const std::string& prompt, float maxLength) {
    return ExitCodeOf([&] { DoorInput(prompt, 0, maxLength, 14); });
  }
  static constexpr const char* kPromptColour = "\x1b[1;33;40m";
  static constexpr const char* kAnswerColour = "\x1b[1;36;40m";
};

TEST_F(RemoteInputTest, CallerTypesWithEchoAndRubOut) {
  Line().Feed("hex\bllo\r");
  EXPECT_EQ(Ask("Name: ", 0), -1);
  EXPECT_EQ(door.lastInput, "hello");
  std::string sent = Received();
  EXPECT_EQ(sent, std::string(kPromptColour) + "Name: " + kAnswerColour + kAnswerColour +
                      "hex\b \bllo\r\n");
  EXPECT_EQ(Screen(), "Name: hello");
}

// A modern terminal's Backspace (DEL) erases; its cursor keys are no keys at a prompt, and
// none of their bytes is echoed or taken into the answer.
TEST_F(RemoteInputTest, DelErasesAndKeySequencesAreNoKeysAtAPrompt) {
  Line().Feed("ab\x7f\x1b[Dc\x1bOA\x1b[5~\x1b[1;5C\r");
  EXPECT_EQ(Ask(">", 0), -1);
  EXPECT_EQ(door.lastInput, "ac");
  EXPECT_EQ(Received(),
            std::string(kPromptColour) + ">" + kAnswerColour + kAnswerColour + "ab\b \bc\r\n");
}

// Nothing follows the Esc: once the sequence wait has passed it is the Esc key itself.
TEST_F(RemoteInputTest, AnEscAloneIsTakenAfterTheSequenceWait) {
  Line().Feed("\x1b");
  uint64_t start = MonotonicMs();
  EXPECT_EQ(Ask(">", -1), -1);
  EXPECT_EQ(door.lastInput, "\x1b");
  EXPECT_GE(MonotonicMs() - start, uint64_t(kKeySequenceWaitMs));
  EXPECT_LT(MonotonicMs() - start, uint64_t(kKeySequenceWaitMs) + 1000);
  // A single-key prompt takes no cursor key.
  Line().Feed("\x1b[By");
  EXPECT_EQ(Ask(">", -1), -1);
  EXPECT_EQ(door.lastInput, "y");
}

TEST_F(RemoteInputTest, MaskedEchoOnBothSides) {
  door.echoMask = "*";
  Line().Feed("ab\r");
  EXPECT_EQ(Ask("PW: ", 0), -1);
  EXPECT_EQ(door.lastInput, "ab");
  std::string sent = Received();
  EXPECT_NE(sent.find("**\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("ab"), std::string::npos);
  EXPECT_EQ(Screen(), "PW: **");
}

TEST_F(RemoteInputTest, BothSidesTypeIntoOneAnswerLocalKeysFirst) {
  Type("ab");
  Line().Feed("xy\r");
  EXPECT_EQ(Ask("> ", 0), -1);
  EXPECT_EQ(door.lastInput, "abxy");

  // Taking turns: each key lands where the loop picks it up.
  Type("1");
  OnScreen("> 1", [this] { Line().Feed("2"); });
  OnScreen("> 12", [] { Type("3"); });
  OnScreen("> 123", [this] { Line().Feed("\r"); });
  EXPECT_EQ(Ask("> ", 0), -1);
  EXPECT_EQ(door.lastInput, "123");
  EXPECT_NE(Received().find("123\r\n"), std::string::npos);
}

TEST_F(RemoteInputTest, SingleKeyAndUpperCaseFromTheCaller) {
  door.upperCaseInput = 1;
  Line().Feed("m");
  EXPECT_EQ(Ask("Option? ", -1), -1);
  EXPECT_EQ(door.lastInput, "M");
  EXPECT_EQ(Line().Waiting(), 0u);
}

TEST_F(RemoteInputTest, TimeOutMessageReachesTheCaller) {
  double expired = 0;
  NoteWhenShown("Sorry, but your keyboard time has expired!", expired);
  EXPECT_EQ(Ask("> ", 0), 0);
  EXPECT_GT(expired, 0);
  std::string sent = Line().TakeOutput();
  size_t at = sent.find("Sorry, but your keyboard time has expired!");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(sent.compare(at - 10, 10, "\x1b[1;31;40m"), 0);  // light red
  EXPECT_EQ(sent.substr(at + 42, 3), "\a\r\n");              // bell, then one line end
}

TEST_F(RemoteInputTest, CarrierLossWhileWaitingEndsTheDoor) {
  AfterSeconds(10, [this] { Line().carrier = false; });
  EXPECT_EQ(Ask("> ", 0), 0);
  EXPECT_EQ(door.baudRate, 1);  // the closing message went to the local screen only
  EXPECT_EQ(Count(Screen(), "Carrier Dropped..."), 1);
  EXPECT_EQ(Received().find("Closing Door"), std::string::npos);
}

// A carrier gone before the caller's key is taken: the key is never read nor echoed.
TEST_F(RemoteInputTest, CarrierLostBeforeTheCallersKeyIsTaken) {
  OnScreen("> ", [this] {
    Line().carrier = false;
    Line().Feed("x");
  });
  EXPECT_EQ(Ask("> ", 0), 0);
  std::string screen = Screen();
  EXPECT_EQ(screen.find(">\nCarrier Dropped..."), 0u) << screen;
  EXPECT_EQ(Received().find('x'), std::string::npos);
}

TEST_F(RemoteInputTest, IgnoredCarrierKeepsTheCallerOn) {
  door.ignoreCarrier = 1;
  Line().carrier = false;
  Line().Feed("ok\r");
  EXPECT_EQ(Ask("> ", 0), -1);
  EXPECT_EQ(door.lastInput, "ok");
}

TEST_F(RemoteInputTest, HangUpCountsAsLostCarrierOnce) {
  pc::InstallSignalHandlers();
  AfterSeconds(5, [] { std::raise(SIGHUP); });
  EXPECT_EQ(Ask("> ", 0), 0);
  EXPECT_EQ(door.baudRate, 1);
  std::string screen = Screen();
  EXPECT_EQ(Count(screen, "Carrier Dropped..."), 1);
  EXPECT_EQ(Count(screen, "Closing Door"), 1);  // the exit ran once, locally
}

TEST_F(RemoteInputTest, HangUpEndsALocalCallerToo) {
  door.baudRate = 1;
  pc::InstallSignalHandlers();
  AfterSeconds(5, [] { std::raise(SIGHUP); });
  EXPECT_EQ(Ask("> ", 0), 0);
  std::string screen = Screen();
  EXPECT_EQ(Count(screen, "Carrier Dropped..."), 1);
  EXPECT_EQ(Count(screen, "Closing Door"), 1);
}

TEST_F(RemoteInputTest, ChatShowsEachSideInItsColour) {
  float limit = 0;
  PressExtended(68);
  Line().Feed("c");
  // The sysop answers once the caller's character is part of the chat line.
  When([] { return !door.lastInput.empty() && door.lastInput.back() == 'c'; },
       [] { Type("s\x1b\r"); });
  Received();
  EXPECT_EQ(ExitCodeOf([&] { DoorInput("", 0, limit, 14); }), -1);
  std::string sent = Received();
  EXPECT_NE(sent.find(std::string(kAnswerColour) + "c"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;32;40ms"), std::string::npos);  // the sysop's light green
}

TEST_F(RemoteInputTest, ListingStoppedByTheCallersBlank) {
  std::vector<std::string> lines = {""};
  for (int i = 1; i <= 10; ++i) lines.push_back("line " + std::to_string(i));
  OnScreen("line 4", [this] { Line().Feed(" "); });
  ShowLines(lines, 0, 10);
  EXPECT_EQ(Screen(), "line 1\nline 2\nline 3\nline 4");
  EXPECT_EQ(Received(), "line 1\r\nline 2\r\nline 3\r\nline 4");

  ClearScreenForTest();
  door.noAbortKeys = 1;
  OnScreen("line 4", [this] { Line().Feed(" "); });
  ShowLines(lines, 0, 10);
  EXPECT_EQ(Count(Received(), "line "), 10);
}

TEST_F(RemoteInputTest, IdleCallerHearsEachWarningOnceThenTimeUp) {
  door.inputTimeoutSeconds = 3600;
  SetTimeLeft(6);
  EXPECT_EQ(Ask("Choice: ", 0), 0);
  std::string sent = Line().TakeOutput();
  const char* texts[] = {"You have 5 minutes remaining.", "You have 3 minutes remaining.",
                         "You have 1 minute remaining.", "Sorry, but your time is up!"};
  size_t last = 0;
  for (const char* text : texts) {
    EXPECT_EQ(Count(sent, text), 1) << text;
    size_t at = sent.find(text);
    EXPECT_GT(at, last) << text;
    EXPECT_EQ(sent.substr(at + std::string(text).size(), 3), "\a\r\n") << text;
    last = at;
  }
}

TEST_F(RemoteInputTest, MoreInTheMiddleOfALineWaitsForTheAnswer) {
  OnScreen("More", [this] { Line().Feed("y"); });
  DoorPrint(std::string("abc@MORE@def"), 0, 0, 7);
  std::string sent = Received();
  size_t more = sent.find("More ");
  ASSERT_NE(more, std::string::npos);
  EXPECT_LT(sent.find("abc"), more);
  EXPECT_GT(sent.find("def"), more);
  EXPECT_GT(sent.find("def"), sent.find("\b \b"));  // after the prompt was rubbed out
}

// Keys typed ahead that the prompt passes over wait in the driver's ring or the keyboard
// buffer, where no descriptor wakes the door: each is taken without an idle wait, so the
// manual clock never moves while they wait.
TEST_F(RemoteInputTest, KeysTypedAheadAndPassedOverAreTakenWithoutWaiting) {
  struct Case {
    bool local;
    const char* keys;
    const char* charSet;  // nullptr: the default
    float maxLength;
    const char* answer;
  };
  const Case cases[] = {
      {false, "abcdefghijklmnop\b\r", nullptr, 2, "a"},  // past the answer's length
      {false, "xxxxxxxY", "YN", -1, "Y"},                // not among the one-key answers
      {true, "abcdefghij\b\r", nullptr, 2, "a"},
      {true, "xxxxxxxN", "YN", -1, "N"},
  };
  const std::string defaultCharSet = door.inputCharSet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    door.inputCharSet = c.charSet ? c.charSet : defaultCharSet;
    if (c.local)
      Type(c.keys);
    else
      Line().Feed(c.keys);
    uint64_t waits = pc::IdleWaits(), since = MonotonicMs();
    EXPECT_EQ(Ask("> ", c.maxLength), -1);
    EXPECT_EQ(door.lastInput, c.answer);
    EXPECT_EQ(pc::IdleWaits(), waits);
    EXPECT_EQ(MonotonicMs(), since);
  }
}

TEST_F(RemoteInputTest, LocalModeNeitherReadsThePortNorTestsTheCarrier) {
  door.baudRate = 1;
  Line().carrier = false;
  Line().Feed("zz");
  Type("a\r");
  EXPECT_EQ(Ask("> ", 0), -1);
  EXPECT_EQ(door.lastInput, "a");
  int16_t waiting = 0, err = 0;
  ComInputCount(1, waiting, err);
  EXPECT_EQ(waiting, 2);  // still in the driver's ring
}

TEST_F(RemoteInputTest, GetKeyPrefersTheLocalKey) {
  Line().Feed("r");
  Type("l");
  EXPECT_EQ(GetKey(), "l");
  EXPECT_EQ(GetKey(), "");  // the caller's character taken in the same call is lost
  Line().Feed("q");
  for (int i = 0; i < 100; ++i) pc::SafePoint();
  EXPECT_EQ(GetKey(), "q");
}

TEST_F(RemoteInputTest, HighlightedTextToTheCallerByGraphicsMode) {
  struct Case {
    float mode;
    std::string sent;
  };
  const Case cases[] = {
      {0, "AB"},
      {1, "\x1b[1;36;40mA\x1b[1;36;40mB"},  // the sequence goes again before every character
      {2, ""},
  };
  for (const Case& c : cases) {
    door.graphicsMode = c.mode;
    Received();
    PrintHighlighted("AB", 7, 0);
    EXPECT_EQ(Received(), c.sent) << c.mode;
  }
}

}  // namespace
