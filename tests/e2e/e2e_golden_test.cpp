// Golden screens: the caller's whole 80x25 screen, characters and attributes, at the
// welcome, the menu, a plain ad, a call-thru ad and the end-of-list prompt, for ANSI and
// plain-text callers of the real door as a BBS starts it. The files are in tests/e2e/golden/.
//
// To regenerate them after a deliberate change of a screen, run this test with
// VOXA_UPDATE_GOLDEN=1 (and VOXA_SOURCE_DIR at the tree to write) and review the diff;
// without it the test only reads them. On a mismatch the screen seen is written beside the
// build (VOXA_BUILD_DIR/golden-actual/) for a side-by-side diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/console/cp437.h"
#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/golden_screen.h"
#include "tests/support/platform/vterm_screen.h"

namespace fs = std::filesystem;

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";

// One ad alone in its category and area code each, so every search finds exactly it: a plain
// ad long enough to wrap into the box's text lines, and an ad that takes calls at home.
const char kAdText[] =
    "WSMNY555 31415CLively redhead, 34, loves old movies, long walks by the river and Sunday "
    "markets. Looking for a kind man with a good laugh who enjoys cooking together.\r\n"
    "MSWCA777T27182BTall outdoorsman, 41, early riser, happiest on a trail or a lake.\r\n";

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

long WallMinute() {
  return long(std::time(nullptr) / 60);
}

// The cursor stands right after text (blanks aside) on its row: the screen's last words are
// drawn, so the screen is complete but for what follows them without moving the cursor.
bool CursorAfter(const test::VtermScreen& screen, const std::string& text) {
  int row = 0, col = 0;
  screen.Cursor(row, col);
  std::string before;
  for (int c = 0; c < col; ++c) before += pc::Utf8Encode(screen.Cell(row, c).ch);
  while (!before.empty() && before.back() == ' ') before.pop_back();
  std::string want = text;
  while (!want.empty() && want.back() == ' ') want.pop_back();
  return before.size() >= want.size() &&
         before.compare(before.size() - want.size(), want.size(), want) == 0;
}

class GoldenScreens : public ::testing::TestWithParam<bool> {
 protected:
  bool Ansi() const { return GetParam(); }
  std::string Caller() const { return Ansi() ? "ansi" : "plain"; }

  void StartDoor() {
    door_ = std::make_unique<DoorRunner>();
    shown_.clear();
    door_->UseAds(kAdText);
    door_->WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", Ansi(), 45));
    door_->UseDropFile("DOOR.SYS");
    door_->Start({"DOOR.CFG"});
  }
  // Waits for the next showing of text, so a screen shown again is not taken for the last.
  bool Sent(const std::string& text) {
    int times = ++shown_[text];
    return door_->WaitForSent(text, times);
  }
  void Expect(const std::string& text) {
    ASSERT_TRUE(Sent(text)) << "waiting for \"" << text << "\"\n"
                            << door_->ScreenText() << door_->ErrorOutput();
  }
  // The screen `name` once its last words `prompt` are drawn: written as the golden file
  // when asked to, otherwise compared with it. "" when it matches; else the differences.
  std::string Screen(const std::string& name, const std::string& title, const std::string& prompt) {
    const std::string file = Caller() + "_" + name + ".screen";
    const fs::path golden = fs::path(EnvOr("VOXA_SOURCE_DIR", ".")) / "tests/e2e/golden" / file;
    const test::VtermScreen& screen = door_->Screen();
    if (!Sent(prompt) || !door_->WaitFor([&] { return CursorAfter(screen, prompt); }))
      return "the screen never ended in \"" + prompt + "\":\n" + door_->ScreenText();
    std::string heading = (Ansi() ? "ANSI caller: " : "Plain-text caller: ") + title;
    if (test::GoldenUpdateRequested()) {
      // Taken as soon as the last words stand: a call-thru ad's marker is then still blinking
      // as first drawn, a second before it turns steady.
      std::ofstream out(golden, std::ios::binary);
      out << test::GoldenScreenText(screen, heading);
      return out ? "" : "cannot write " + golden.string();
    }
    std::ifstream in(golden, std::ios::binary);
    if (!in) return "no golden file " + golden.string() + " (VOXA_UPDATE_GOLDEN=1 writes it)";
    std::stringstream expected;
    expected << in.rdbuf();
    // Bytes that change nothing under the cursor may still be on their way (the rest of a
    // colour sequence); a blinking marker comes back to the state kept within seconds.
    std::string diff;
    door_->WaitFor([&] { return (diff = test::GoldenScreenDiff(expected.str(), screen)).empty(); });
    if (diff.empty()) return "";
    fs::path actual = fs::path(EnvOr("VOXA_BUILD_DIR", "build")) / "golden-actual";
    fs::create_directories(actual);
    std::ofstream(actual / file, std::ios::binary) << test::GoldenScreenText(screen, heading);
    return golden.string() + " differs (the screen seen: " + (actual / file).string() + "):\n" +
           diff;
  }
  void ExpectScreen(const std::string& name, const std::string& title, const std::string& prompt) {
    std::string diff = Screen(name, title, prompt);
    if (!diff.empty()) ADD_FAILURE() << diff;
  }
  void Search(const std::string& category, const std::string& areaCode) {
    door_->Type("\r");
    Expect("Choose a Category");
    door_->Type(category + "\r");
    Expect("Choose an Area Code [Enter=Any]");
    door_->Type(areaCode + "\r");
  }

  std::unique_ptr<DoorRunner> door_;
  std::map<std::string, int> shown_;
};

TEST_P(GoldenScreens, WelcomeMenuAdsAndEndOfList) {
  // The welcome shows the minutes left, one fewer when a minute turns while the door starts;
  // then the walk starts over, and only a difference with the minute unchanged counts.
  std::string welcome;
  for (int attempt = 0; attempt < 3; ++attempt) {
    long minute = WallMinute();
    StartDoor();
    welcome = Screen("welcome", "the welcome screen", kPause);
    if (welcome.empty() || WallMinute() == minute) break;
  }
  if (!welcome.empty()) FAIL() << welcome;
  door_->Type(" ");
  ExpectScreen("menu", "the main menu", "Choose an Option ");

  Search("1", "555");
  ExpectScreen("ad", "an ad, the only match of its search", "M)ark/unmark, [D)one]");
  door_->Type("D");
  ExpectScreen("end_of_list", "the end-of-list prompt after the last ad", "[M)ainMenu]");
  door_->Type("M");
  Expect("Choose an Option ");

  Search("2", "777");
  ExpectScreen("call_thru_ad", "an ad whose advertiser takes calls at home",
               "M)ark/unmark, [D)one]");
  door_->Type("D");
  Expect("[M)ainMenu]");
  door_->Type("M");
  Expect("Choose an Option ");
  door_->Type("3\r");
  EXPECT_EQ(door_->WaitForExit(), 0) << door_->ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Callers, GoldenScreens, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Ansi" : "PlainText"; });

}  // namespace
