// The browsing loop in-process: a local caller types at the ad screens and the end-of-list
// prompt, and the tests read the local window's text memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/ad_screen.h"
#include "app/app_state.h"
#include "app/browse.h"
#include "app/match_list.h"
#include "door/core/door_state.h"
#include "drivers/util/fixed_text.h"
#include "platform/devices/memory.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "tests/app/main_fixture.h"
#include "tests/support/platform/wake_log.h"

namespace {

const std::string kAd1 = "WSMNY212T12345AFirst ad: likes long walks and old movies.";
const std::string kAd2 = "WSMNY212 22222BSecond ad, a plain one.";
const std::string kLongText =
    "Third ad, and a long one. " + std::string(20, ' ') +
    "I am a longtime reader, a fair cook and a patient listener who likes to plan small "
    "adventures, and I would rather talk on the phone for an hour than trade a hundred short "
    "notes. Tell me about your favorite place and why it matters to you. Write soon, because "
    "the summer is short and the lake is warm this year, and so are the evenings by the fire. "
    "This last sentence is never shown.";
const std::string kAd3 = "MSWCA415 33333A" + kLongText;

// Steps of a caller: each waits until its condition holds and the door then sits idle waiting
// for a key (so the key is not thrown away by the flush before the wait), then acts.
class CallerScript : public pc::Pump {
 public:
  // An hour of the manual clock, the caller's time: the key waits sleep to the next minute
  // (time left, time-out), so each step of the caller may take one.
  static constexpr uint64_t kGiveUpMs = 3600000;
  static constexpr int kGaveUp = 99;

  void When(std::function<bool()> condition, std::function<void()> action) {
    steps_.push_back({std::move(condition), std::move(action)});
  }
  bool Done() const { return steps_.empty(); }
  bool Service() override {
    // A step that never comes true would leave the door waiting for a key forever.
    if (!steps_.empty() && pc::CurrentClock().MonotonicMs() > kGiveUpMs) pc::DosExit(kGaveUp);
    if (steps_.empty() || !steps_.front().condition()) {
      armed_ = false;
      return false;
    }
    if (!armed_) {
      armed_ = true;
      armedAt_ = pc::IdleWaits();
      return false;
    }
    if (pc::IdleWaits() <= armedAt_ + 1) return false;
    auto action = std::move(steps_.front().action);
    steps_.pop_front();
    armed_ = false;
    action();
    return true;
  }
  int PollFds(struct pollfd*, int) override { return 0; }

 private:
  struct Step {
    std::function<bool()> condition;
    std::function<void()> action;
  };
  std::deque<Step> steps_;
  bool armed_ = false;
  uint64_t armedAt_ = 0;
};

class BrowseScenarioTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app.categoryCount = 2;
    app.categoryCode = {"", "WSM", "MSW"};
    app.categoryName = {"", "Women Seeking Men", "Men Seeking Women"};
    app.categoryCodeList = "WSM,MSW,";
    app.phoneTable[0] = "1-900-555-VOXA (8692)";
    app.phoneTable[1] = "1-900-555-0142 (24hr)";
    app.phoneKeyMap = "A00B01";
    for (const char* ext : {".ANS", ".TXT"}) {
      WriteFile(std::string("VOXAHELP") + ext, Lines({"THE HELP SCREEN"}));
      WriteFile(std::string("VOXA4") + ext, Lines({"THE JOIN SCREEN"}));
    }
    WriteFile("voxatxt.srt", Lines({kAd1, kAd2, kAd3}));
    positions_ = {1, static_cast<int32_t>(kAd1.size() + 3),
                  static_cast<int32_t>(kAd1.size() + kAd2.size() + 5)};
    pc::AddPump(&script_);
  }
  void TearDown() override {
    pc::RemovePump(&script_);
    AppFixture::TearDown();
  }

  // The match list in the order given (positions 1-3 stand for ads 1-3).
  void UseList(std::initializer_list<int> ads) {
    int k = 0;
    for (int ad : ads) app.matchList[++k] = positions_[static_cast<size_t>(ad - 1)];
    app.matchCount = static_cast<float>(k);
    app.shuffleState = 0;
  }

  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  // The ad at this list position is on screen, waiting for a key.
  std::function<bool()> AdAt(int pos) {
    return [this, pos] {
      return app.currentPos == pos && Shows("Rec# " + Right(pos) + " of") && Shows("ark/unmark");
    };
  }
  std::function<bool()> OnScreen(const std::string& text) {
    return [this, text] { return Shows(text); };
  }
  void Key(std::function<bool()> when, const std::string& keys) {
    script_.When(std::move(when), [keys] { Type(keys); });
  }
  void Snapshot(std::function<bool()> when, std::vector<std::string>& rows,
                const std::string& keys) {
    script_.When(std::move(when), [&rows, keys] {
      rows.clear();
      for (int r = 1; r <= 23; ++r) rows.push_back(Row(r));
      Type(keys);
    });
  }
  static std::string Right(int n) {
    std::string digits = std::to_string(n);
    return std::string(4 - digits.size(), ' ') + digits;
  }
  BrowseOutcome Run() {
    BrowseOutcome outcome = BrowseOutcome::Menu;
    EXPECT_EQ(ExitCodeOf([&] { outcome = BrowseLoop(); }), -1) << "screen:\n" << Screen();
    EXPECT_TRUE(script_.Done()) << "steps left; screen:\n" << Screen();
    return outcome;
  }

  CallerScript script_;
  std::vector<int32_t> positions_;
};

std::string Box(char left, char right) {
  return " " + std::string(1, left) + std::string(76, static_cast<char>(196)) + right;
}

const char kV = static_cast<char>(179);

TEST_F(BrowseScenarioTest, AdScreenRowByRow) {
  MakeLocalCaller(1);
  UseList({1, 2, 3});
  std::vector<std::string> rows;
  Snapshot(AdAt(1), rows, "D");
  Key(OnScreen("[M)ainMenu]"), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows[0], std::string(29, ' ') + "< BROWSING ADS >");
  EXPECT_EQ(rows[1], "Rec#    1 of    3 Category:" + FixedText<35>("Women Seeking Men").str() +
                         " State:NY  AC:212");
  EXPECT_EQ(rows[2], Box(static_cast<char>(218), static_cast<char>(191)));
  std::string first = FixedText<62>("First ad: likes long walks and old movies.").str();
  EXPECT_EQ(rows[3], std::string(" ") + kV + " BOX# 12345 - " + first + kV);
  for (int r = 4; r <= 6; ++r)
    EXPECT_EQ(rows[r], std::string(" ") + kV + std::string(76, ' ') + kV);
  EXPECT_EQ(rows[7], std::string(" ") + kV +
                         "(Call Thru) - This person takes calls at home!! Dial 1-900-555-VOXA "
                         "(8692)  " +
                         kV);
  EXPECT_EQ(rows[8], Box(static_cast<char>(192), static_cast<char>(217)));
  EXPECT_EQ(rows[9], "HOW TO ANSWER THIS AD:");
  EXPECT_EQ(rows[10],
            "On a voice line, dial 1-900-555-VOXA (8692), press 2, then BOX# ($1.95/min)");
  EXPECT_EQ(rows[11], "");
  EXPECT_EQ(rows[12],
            "CHOOSE J)oin Voxa900 TO LEARN HOW TO OBTAIN A PERSONAL ADD VIEWED BY 1000'S");
  EXPECT_EQ(rows[13], "J)oin Voxa900, H)elp, M)ark/unmark, D)one, [N)ext]");
  // D in the middle moves on before the end-of-list prompt, which keeps the position.
  EXPECT_EQ(app.currentPos, 2);
}

TEST_F(BrowseScenarioTest, CallThruLineKeepsTheBoxEdgeForShortPhoneTexts) {
  MakeLocalCaller(1);
  app.phoneTable[0] = "555-0100";
  UseList({1});
  std::vector<std::string> rows;
  Snapshot(AdAt(1), rows, "D");
  Key(OnScreen("[M)ainMenu]"), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[7], std::string(" ") + kV +
                         "(Call Thru) - This person takes calls at home!! Dial 555-0100" +
                         std::string(15, ' ') + kV);
}

TEST_F(BrowseScenarioTest, EndOfListAfterDoneInTheMiddleHasNoMessage) {
  MakeLocalCaller(1);
  UseList({2, 1, 3});
  std::vector<std::string> rows;
  Key(AdAt(1), "D");
  Snapshot(OnScreen("[M)ainMenu]"), rows, "H");
  Key(OnScreen("THE HELP SCREEN"), "\r");
  Key(AdAt(2), "D");  // help goes back to the ad after the one where D was pressed
  Key(OnScreen("[M)ainMenu]"), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[13], "J)oin Voxa900, H)elp, R)eview, [M)ainMenu]");
}

TEST_F(BrowseScenarioTest, MarkingShowsTheMarkOnTheBoxLinesOnly) {
  MakeLocalCaller(1);
  UseList({2, 1, 3});
  std::vector<std::string> marked, unmarked;
  Key(AdAt(1), "M");
  Snapshot([this] { return AdAt(1)() && app.markedCount == 1; }, marked, "M");
  Snapshot([this] { return AdAt(1)() && app.markedCount == 0; }, unmarked, "D");
  Key(OnScreen("[M)ainMenu]"), "\r");  // Enter stands for M)ainMenu
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  ASSERT_FALSE(marked.empty());
  ASSERT_FALSE(unmarked.empty());
  EXPECT_EQ(marked[2][0], ' ');
  for (int r = 3; r <= 7; ++r) EXPECT_EQ(marked[static_cast<size_t>(r)][0], '>') << r;
  EXPECT_EQ(marked[8][0], ' ');
  EXPECT_NE(marked[13].find("S)how next marked"), std::string::npos);
  for (int r = 3; r <= 7; ++r) EXPECT_EQ(unmarked[static_cast<size_t>(r)][0], ' ') << r;
  EXPECT_EQ(unmarked[13].find("S)how next marked"), std::string::npos);
  EXPECT_GT(app.matchList[1], 0);
}

TEST_F(BrowseScenarioTest, ShowNextMarkedWithOneAndSeveralMarks) {
  MakeLocalCaller(1);
  UseList({1, 2, 3});
  Key(AdAt(1), "N");
  Key(AdAt(2), "M");
  Key([this] { return AdAt(2)() && app.markedCount == 1; }, "S");  // the only mark: stays
  Key([this] { return AdAt(2)() && Shows(">"); }, "P");
  Key(AdAt(1), "M");
  Key([this] { return AdAt(1)() && app.markedCount == 2; }, "S");
  Key([this] { return AdAt(2)() && app.markedCount == 2; }, "S");  // wraps to 1
  Key([this] { return AdAt(1)() && app.markedCount == 2; }, "D");
  Key(OnScreen("[M)ainMenu]"), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
}

TEST_F(BrowseScenarioTest, DoneAtTheEndShowsNoMoreEntriesThenReviewKeepsMarks) {
  MakeLocalCaller(1);
  UseList({1, 2});
  std::vector<std::string> last, end;
  Key(AdAt(1), "M");
  Key([this] { return AdAt(1)() && app.markedCount == 1; }, "N");
  Snapshot(AdAt(2), last, "D");
  Snapshot(OnScreen("No More Entries, "), end, "R");
  Key([this] { return AdAt(1)() && Shows(">"); }, "N");
  Key(AdAt(2), "D");
  Key(OnScreen("No More Entries, "), "S");  // from position 1: the marked ad 1 itself
  Key([this] { return AdAt(1)() && Shows(">"); }, "D");
  Key(OnScreen("[M)ainMenu]"), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last[13], "J)oin Voxa900, H)elp, M)ark/unmark, [D)one] S)how next marked, P)rev.");
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end[13],
            "No More Entries, J)oin Voxa900, H)elp, S)how next marked, R)eview, [M)ainMenu]");
}

TEST_F(BrowseScenarioTest, EnterAtTheLastAdStaysThereAndHelpReturnsToIt) {
  MakeLocalCaller(1);
  UseList({1, 2});
  std::vector<std::string> end;
  Key(AdAt(1), "\r");
  Key(AdAt(2), "\r");
  Snapshot(OnScreen("[M)ainMenu]"), end, "H");
  Key(OnScreen("THE HELP SCREEN"), "\r");
  Key(AdAt(2), "J");
  Key(OnScreen("THE JOIN SCREEN"), "\r");
  Key(AdAt(2), "D");  // J from an ad comes back to the same ad
  Key(OnScreen("No More Entries, "), "J");
  Key(OnScreen("THE JOIN SCREEN"), "\r");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);  // J from the end-of-list prompt ends browsing
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end[13], "J)oin Voxa900, H)elp, R)eview, [M)ainMenu]");
}

TEST_F(BrowseScenarioTest, CallThruMarkerBlinksAndIgnoresUnlistedKeys) {
  MakeLocalCaller(1);
  UseList({1, 2});
  std::vector<uint8_t> attributes;
  // The marker at row 8, column 3 changes between blinking and steady while the caller waits.
  script_.When(AdAt(1), [&] {
    attributes.push_back(pc::PeekByte(pc::kVideoSegColour, (7 * 80 + 2) * 2 + 1));
    Type("X");  // not on the option line
  });
  script_.When(
      [&] { return AdAt(1)() && pc::BiosPeekKey() == 0; },
      [&] { attributes.push_back(pc::PeekByte(pc::kVideoSegColour, (7 * 80 + 2) * 2 + 1)); });
  // Each idle wait moves the clock to the marker's next phase: the marker is read at every
  // safe point of a few waits, not once per step.
  for (int i = 0; i < 8; ++i)
    script_.When(
        [&] {
          if (AdAt(1)())
            attributes.push_back(pc::PeekByte(pc::kVideoSegColour, (7 * 80 + 2) * 2 + 1));
          return AdAt(1)();
        },
        [] {});
  Key(AdAt(1), "N");
  Key(AdAt(2), "D");
  Key(OnScreen("No More Entries, "), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  bool blinking = false, steady = false;
  for (uint8_t a : attributes) ((a & 0x80) ? blinking : steady) = true;
  EXPECT_TRUE(blinking);
  EXPECT_TRUE(steady);
}

TEST_F(BrowseScenarioTest, PlainTextCallerGetsNoEscapesAndAnyKeyMovesOn) {
  MakeLocalCaller(0);
  UseList({1, 2});
  std::string screen;
  script_.When([this] { return app.currentPos == 1 && Shows("[N)ext]"); },
               [&] {
                 screen = Screen();
                 Type("X");  // any key moves on at a plain-text caller
               });
  Key([this] { return app.currentPos == 2 && Shows("P)rev."); }, "D");
  Key(OnScreen("No More Entries, "), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  EXPECT_NE(screen.find(std::string(1, kV) + "(Call Thru) - This person takes calls at home!!"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  EXPECT_EQ(screen.find("[5m"), std::string::npos);
}

TEST_F(BrowseScenarioTest, TallAdStartsAFreshScreenAndMovesTheOptionRow) {
  MakeLocalCaller(1);
  UseList({3, 2});
  std::vector<std::string> tall, after;
  Snapshot(AdAt(1), tall, "N");
  Snapshot(AdAt(2), after, "D");
  Key(OnScreen("No More Entries, "), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  ASSERT_FALSE(tall.empty());
  EXPECT_EQ(tall[3].substr(0, 18), std::string(" ") + kV + " BOX# 33333 - Th");
  for (int r = 4; r <= 7; ++r)
    EXPECT_NE(tall[static_cast<size_t>(r)].substr(3, 10), std::string(10, ' ')) << r;
  EXPECT_EQ(tall[9], Box(static_cast<char>(192), static_cast<char>(217)));
  EXPECT_EQ(tall[13],
            "CHOOSE J)oin Voxa900 TO LEARN HOW TO OBTAIN A PERSONAL ADD VIEWED BY 1000'S");
  EXPECT_EQ(tall[14].substr(0, 14), "J)oin Voxa900,");
  EXPECT_EQ(Screen().find("never shown"), std::string::npos);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[13].substr(0, 14), "J)oin Voxa900,");
  EXPECT_EQ(after[14], "") << "nothing of the tall ad is left below the short one";
}

TEST_F(BrowseScenarioTest, EmptyListGoesStraightToTheEndPrompt) {
  MakeLocalCaller(1);
  UseList({});
  app.endMessage = "No Entries Found, ";
  std::string screen;
  script_.When(OnScreen("[M)ainMenu]"), [&] {
    screen = Screen();
    Type("R");  // not offered with no matches: ignored
  });
  Key(OnScreen("[M)ainMenu]"), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  EXPECT_NE(screen.find("No Entries Found, J)oin Voxa900, H)elp, [M)ainMenu]"), std::string::npos)
      << screen;
}

TEST_F(BrowseScenarioTest, AMissingAdTextEndsTheDoorAtItsOwnLocation) {
  MakeLocalCaller(1);
  UseList({1});
  std::remove("voxatxt.srt");
  bool seen = false;
  Watch("Internal Error 53 at 850,  Closing Door", seen);
  EXPECT_EQ(ExitCodeOf([] { BrowseLoop(); }), kExitInternalError);
  EXPECT_TRUE(seen);
}

TEST_F(BrowseScenarioTest, PositionPastTheEndOfTheAdTextReturnsToWelcome) {
  MakeLocalCaller(1);
  UseList({1});
  app.matchList[1] = 100000;
  EXPECT_EQ(Run(), BrowseOutcome::Welcome);
}

TEST_F(BrowseScenarioTest, CallThruMarkerSleepsThroughEachPhase) {
  MakeLocalCaller(1);
  UseList({1, 2});
  WakeLog log;
  int64_t shown = 0;
  log.Mark(AdAt(1), shown);
  // Two waits go by before the caller's key: the blinking second, then the steady three.
  Key(AdAt(1), "N");
  Key(AdAt(2), "D");
  Key(OnScreen("No More Entries, "), "M");
  EXPECT_EQ(Run(), BrowseOutcome::Menu);
  std::vector<int64_t> wakes = log.WakesAfter(shown);
  ASSERT_GE(wakes.size(), 2u);
  EXPECT_EQ(wakes[0], 1001);
  EXPECT_EQ(wakes[1], 1001 + 3001);
}

// The match list is shuffled one step per empty key poll: a whole list of the largest size
// is done before the door first sleeps at the first ad.
class ShuffleScenarioTest : public BrowseScenarioTest {
 protected:
  void ExpectShuffledBeforeTheFirstSleep() {
    MakeLocalCaller(0);  // no blinking marker: the key wait has no time of its own
    for (int k = 1; k <= kMaxMatches; ++k)
      app.matchList[k] = positions_[static_cast<size_t>((k - 1) % 3)];
    app.matchCount = static_cast<float>(kMaxMatches);
    app.shuffleState = 1;
    WakeLog log;
    int64_t shownAt = 0, doneAt = 0;
    uint64_t waitsShown = 0, waitsDone = 0;
    log.Mark(
        [&] {
          waitsShown = pc::IdleWaits();
          return AdAt(1)();
        },
        shownAt);
    log.Mark(
        [&] {
          waitsDone = pc::IdleWaits();
          return shownAt >= 0 && app.shuffleState == 0;
        },
        doneAt);
    Key(AdAt(1), "D");
    Key(OnScreen("[M)ainMenu]"), "M");
    EXPECT_EQ(Run(), BrowseOutcome::Menu);
    ASSERT_GE(doneAt, 0) << "the shuffle did not end";
    EXPECT_EQ(waitsDone, waitsShown) << "the door slept before the list was shuffled";
    EXPECT_TRUE(app.shuffleSlot[0] >= kMaxMatches - 1 || app.shuffleMisses > 100)
        << app.shuffleSlot[0];
    RecordProperty("shuffle_ms", std::to_string(doneAt - shownAt));
  }
};

TEST_F(ShuffleScenarioTest, AFullListIsShuffledBeforeTheFirstSleep) {
  ExpectShuffledBeforeTheFirstSleep();
}

TEST_F(ShuffleScenarioTest, AFullListIsShuffledBeforeTheFirstSleepOnTheSystemClock) {
  pc::UseSystemClock();
  ExpectShuffledBeforeTheFirstSleep();
}

}  // namespace
