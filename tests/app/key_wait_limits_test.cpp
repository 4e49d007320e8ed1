// The caller's time and the keyboard time-out at the screens that wait for one key: the plain
// ad, the call-thru ad with its blinking marker, and the end-of-list prompt. A remote caller
// on a simulated line; the manual clock runs from noon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/browse.h"
#include "door/core/door_state.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"
#include "tests/app/main_fixture.h"

namespace {

const std::string kCallThruAd = "WSMNY212T12345AFirst ad: likes long walks and old movies.";
const std::string kPlainAd = "WSMNY212 22222BSecond ad, a plain one.";
const std::string kOtherAd = "WSMNY415 33333AThird ad, another plain one.";

const char kFive[] = "You have 5 minutes remaining.";
const char kThree[] = "You have 3 minutes remaining.";
const char kOne[] = "You have 1 minute remaining.";
const char kTimeUp[] = "Sorry, but your time is up!";
const char kExpired[] = "Sorry, but your keyboard time has expired!";

int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

class KeyWaitFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MakeRemoteCaller(1);
    // A local run writes no drop file back when the door ends.
    door.dropFileType = "LOCAL";
    app.categoryCount = 1;
    app.categoryCode = {"", "WSM"};
    app.categoryName = {"", "Women Seeking Men"};
    app.categoryCodeList = "WSM,";
    app.phoneTable[0] = "1-900-555-VOXA (8692)";
    app.phoneKeyMap = "A00B00";
  }
  // The match list of these ads, in this order; none: the end-of-list prompt at once.
  void UseAds(const std::vector<std::string>& ads) {
    std::string text;
    int k = 0;
    for (const std::string& ad : ads) {
      app.matchList[++k] = static_cast<int32_t>(text.size() + 1);
      text += ad + "\r\n";
    }
    WriteFile("voxatxt.srt", text);
    app.matchCount = static_cast<float>(k);
    app.endMessage = "No Entries Found, ";
  }
  // Minutes left counted from the clock's minute, as the door counts them.
  static void SetMinutesLeft(int minutes) {
    door.endMinute = static_cast<float>(std::floor(pc::ClockSeconds() / 60) + minutes);
  }
  static double Now() { return pc::ClockSeconds(); }
  static bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  void NoteWhenShown(const std::string& text, double& when) {
    when = -1;
    Script().When(text, [&when] { when = Now(); });
  }
  // The caller types once text shows and the door has gone to sleep waiting (a screen drops
  // what was typed while it was drawn).
  void FeedWhenShown(const std::string& text, const std::string& bytes) {
    auto sleptAt = std::make_shared<uint64_t>(0);
    Script().When(text, [sleptAt] { *sleptAt = pc::IdleWaits(); });
    Script().ScriptPump::When([sleptAt] { return pc::IdleWaits() > *sleptAt; },
                              [this, bytes] { Line().Feed(bytes); });
  }
  static int Run() {
    return ExitCodeOf([] { BrowseLoop(); });
  }
  static void ExpectAt(double noted, double start, double seconds, const char* what) {
    EXPECT_GE(noted - start, seconds) << what;
    EXPECT_LT(noted - start, seconds + 1) << what;
  }
};

// Which screen the caller waits at: the first ad of the list, or the end-of-list prompt of an
// empty list.
struct Wait {
  const char* what;
  std::vector<std::string> ads;
};

void PrintTo(const Wait& w, std::ostream* os) {
  *os << w.what;
}

class IdleCaller : public KeyWaitFixture, public ::testing::WithParamInterface<Wait> {
 protected:
  void SetUp() override {
    KeyWaitFixture::SetUp();
    UseAds(GetParam().ads);
  }
};

TEST_P(IdleCaller, IsWarnedAtFiveThreeAndOneMinuteThenTimeIsUp) {
  door.inputTimeoutSeconds = 3600;
  SetMinutesLeft(6);
  double start = std::floor(Now()), five = 0, three = 0, one = 0, up = 0;
  NoteWhenShown(kFive, five);
  NoteWhenShown(kThree, three);
  NoteWhenShown(kOne, one);
  NoteWhenShown(kTimeUp, up);
  EXPECT_EQ(Run(), 0);
  ExpectAt(five, start, 60, kFive);
  ExpectAt(three, start, 180, kThree);
  ExpectAt(one, start, 300, kOne);
  ExpectAt(up, start, 360, kTimeUp);
  std::string sent = Line().TakeOutput();
  for (const char* text : {kFive, kThree, kOne, kTimeUp}) EXPECT_EQ(Count(sent, text), 1) << text;
  EXPECT_EQ(Count(sent, kExpired), 0);
}

TEST_P(IdleCaller, IsEndedAfterTheKeyboardTimeOut) {
  // Not on a minute: the door must wake for the time-out itself.
  door.inputTimeoutSeconds = 150;
  double start = std::floor(Now()), expired = 0;
  // The message may wrap at the window's edge: one word of it is enough.
  NoteWhenShown("keyboard", expired);
  EXPECT_EQ(Run(), 0);
  ExpectAt(expired, start, 150, kExpired);
  std::string sent = Line().TakeOutput();
  size_t at = sent.find(kExpired);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(sent.compare(at - 10, 10, "\x1b[1;31;40m"), 0) << "light red";
  EXPECT_EQ(sent.substr(at + 42, 3), "\a\r\n") << "bell, then one line end";
  EXPECT_EQ(Count(sent, kFive), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, IdleCaller,
                         ::testing::Values(Wait{"PlainAd", {kPlainAd, kOtherAd}},
                                           Wait{"BlinkingCallThruAd", {kCallThruAd, kOtherAd}},
                                           Wait{"EndOfListPrompt", {}}),
                         [](const auto& info) { return std::string(info.param.what); });

// After a warning the keys at each screen do what they did.
class KeysAfterAWarning : public KeyWaitFixture {
 protected:
  void SetUp() override {
    KeyWaitFixture::SetUp();
    door.inputTimeoutSeconds = 3600;
    SetMinutesLeft(6);
  }
  void ExpectBackAtTheMenu() {
    BrowseOutcome outcome = BrowseOutcome::Welcome;
    EXPECT_EQ(ExitCodeOf([&] { outcome = BrowseLoop(); }), -1) << Screen();
    EXPECT_EQ(outcome, BrowseOutcome::Menu);
    EXPECT_TRUE(Script().Done()) << Screen();
    EXPECT_EQ(Count(Line().TakeOutput(), kFive), 1);
  }
};

TEST_F(KeysAfterAWarning, APlainAdTakesAnyKey) {
  UseAds({kPlainAd, kOtherAd});
  FeedWhenShown(kFive, "x");
  FeedWhenShown("Rec#    2 of", "d");
  FeedWhenShown("No More Entries,", "m");
  ExpectBackAtTheMenu();
}

TEST_F(KeysAfterAWarning, TheBlinkingAdTakesOnlyListedKeys) {
  UseAds({kCallThruAd, kOtherAd});
  FeedWhenShown(kFive, "x");
  bool stayed = false;
  Script().After(5, [&] {
    stayed = app.currentPos == 1 && !Shows("Rec#    2 of");
    Line().Feed("n");
  });
  FeedWhenShown("Rec#    2 of", "d");
  FeedWhenShown("No More Entries,", "m");
  ExpectBackAtTheMenu();
  EXPECT_TRUE(stayed) << "an unlisted key moved the caller on";
}

TEST_F(KeysAfterAWarning, TheEndOfListPromptTakesOnlyItsKeys) {
  UseAds({});
  FeedWhenShown(kFive, "x");
  bool stayed = false;
  Script().After(5, [&] {
    stayed = Shows("[M)ainMenu]");
    Line().Feed("\r");
  });
  ExpectBackAtTheMenu();
  EXPECT_TRUE(stayed);
}

}  // namespace
