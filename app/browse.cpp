#include "app/browse.h"

#include <cmath>
#include <cstdlib>

#include "app/ad_screen.h"
#include "app/app_state.h"
#include "app/index_file.h"
#include "app/screens.h"
#include "app/session.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "drivers/util/util.h"
#include "platform/machine/dos.h"

namespace {

constexpr float kLocOpenText = 850;
constexpr float kLocFirstPosition = 880;
constexpr float kLocSeek = 900;
constexpr float kLocReadAd = 910;
constexpr float kLocShowAd = 920;
constexpr float kLocAdKey = 930;
constexpr float kLocEndMessage = 1000;
constexpr float kLocEndOptions = 1010;
constexpr float kLocEndKey = 1020;
constexpr float kLocHelp = 1030;
constexpr float kLocHelpWait = 1040;
constexpr float kLocJoin = 1050;
constexpr float kLocJoinWait = 1060;

constexpr char kEnterKey[] = "\r";
constexpr int kMaxWrapPasses = 2;

// The locations of the three steps of a full-screen display: the colour reset before it, the
// screen, and the wait after it.
struct ScreenSteps {
  float before;
  float screen;
  float after;
};
constexpr ScreenSteps kAppSteps{kAppLocation, kAppLocation, kAppLocation};

int MatchCount() {
  return static_cast<int>(std::lround(app.matchCount));
}

int32_t& Entry(float position) {
  return app.matchList[static_cast<size_t>(std::lround(position))];
}

bool InList(float position) {
  return position >= 1 && position <= app.matchCount;
}

void ShowHelp(const ScreenSteps& at) {
  Trapped(at.before, [] { PrintPlain("@X07", 0); });
  Trapped(at.screen,
          [] { ShowScreen(app.screenLines, "VOXAHELP", 1, 22, 1, kScreenLastLineOpen); });
  Trapped(at.after, [] {
    PrintPlain("@WAIT@", 0);
    app.howToShown = 0;
  });
}

void ShowJoin(const ScreenSteps& at) {
  Trapped(at.before, [] { PrintPlain("@X07", 0); });
  Trapped(at.screen, [] { ShowScreen(app.screenLines, "VOXA4", 1, 22, 1, kScreenLastLineOpen); });
  Trapped(at.after, [] {
    DoorNewLines(1);
    PrintPlain("@WAIT@", 0);
    app.howToShown = 0;
  });
}

void ToggleMark() {
  DoorNewLines(1);
  int32_t& entry = Entry(app.currentPos);
  entry = -entry;
  app.markedCount += entry < 0 ? 1 : -1;
}

// Keys not on the end-of-list option line are ignored; Enter stands for the main menu.
std::string EndOfListKey() {
  // Keys the prompt ignores give no more time, as at a typed prompt.
  KeyWait wait;
  for (;;) {
    std::string key;
    while (key.empty()) key = UpperCase(PollKey(wait));
    if (key == kEnterKey) key = "M";
    float pos = 0;
    ValidKeyPos(key, pos);
    if (pos != 0) return key;
  }
}

void ActOnAdKey(std::string& key) {
  if (key == "H") {
    ShowHelp(kAppSteps);
  } else if (key == "J") {
    ShowJoin(kAppSteps);
  } else if (key == "M") {
    ToggleMark();
  } else if (key == "P") {
    app.currentPos = NextPosition(-1, false);
  } else if (key == "S") {
    if (app.markedCount != 0) app.currentPos = NextPosition(1, true);
  } else if (key == kEnterKey && app.currentPos == app.matchCount) {
    key = "D";
  } else {
    app.currentPos = NextPosition(1, false);
  }
  if (app.currentPos < 1) app.currentPos = 1;
}

enum class AfterEnd { Browse, Menu };

AfterEnd EndOfListPrompt() {
  Trapped(kLocEndMessage, [] {
    if (app.currentPos > app.matchCount || MatchCount() == 0) {
      PrintPlain(app.endMessage, 0);
      app.currentPos = 1;
    }
  });
  Trapped(kLocEndOptions, [] {
    float width = 0;
    DoorPrint(BuildOptionLine(kOptionsAtEnd, width), 0, 0, 11);
  });
  std::string key = Trapped(kLocEndKey, EndOfListKey);
  if (key == "H") {
    ShowHelp({kLocEndKey, kLocHelp, kLocHelpWait});
    return AfterEnd::Browse;
  }
  if (key == "J") {
    ShowJoin({kLocEndKey, kLocJoin, kLocJoinWait});
    return AfterEnd::Menu;
  }
  if (key == "S") {
    Trapped(kLocJoinWait, [] {
      app.howToShown = 0;
      app.currentPos = NextPosition(1, true);
    });
    return AfterEnd::Browse;
  }
  if (key == "R") {
    Trapped(kLocJoinWait, [] {
      app.currentPos = 1;
      app.howToShown = 0;
    });
    return AfterEnd::Browse;
  }
  return AfterEnd::Menu;
}

enum class AdStep { Next, EndOfList, PastEndOfFile };

// Shows the ad at currentPos and acts on the caller's key.
AdStep BrowseOneAd(pc::DosFile& adText) {
  int64_t position = std::llabs(static_cast<long long>(Entry(app.currentPos)));
  bool pastEnd = false;
  Trapped(kLocSeek, [&] {
    pastEnd = position > adText.Length();
    if (!pastEnd) adText.Seek(position);
  });
  if (pastEnd) return AdStep::PastEndOfFile;
  std::string line;
  Trapped(kLocReadAd, [&] {
    // Seeking again keeps a retried read at the ad's first byte.
    adText.Seek(position);
    line = adText.ReadLine();
    app.endMessage = "No More Entries, ";
  });
  std::string key = Trapped(kLocShowAd, [&] { return ShowAd(line); });
  return Trapped(kLocAdKey, [&] {
    HandleAdKey(key);
    return key == "D" ? AdStep::EndOfList : AdStep::Next;
  });
}

}  // namespace

BrowseOutcome BrowseLoop() {
  pc::DosFile adText;
  Trapped(kLocOpenText,
          [&] { adText.Open(app.textDir + kAdTextFileName, pc::DosFile::Mode::Input); });
  Trapped(kLocFirstPosition, [] { app.currentPos = 1; });
  for (;;) {
    AdStep step = AdStep::Next;
    while (step == AdStep::Next && InList(app.currentPos)) step = BrowseOneAd(adText);
    if (step == AdStep::PastEndOfFile) {
      Trapped(kAppLocation, [&] { adText.Close(); });
      return BrowseOutcome::Welcome;
    }
    if (EndOfListPrompt() == AfterEnd::Menu) break;
  }
  Trapped(kAppLocation, [&] { adText.Close(); });
  return BrowseOutcome::Menu;
}

void HandleAdKey(std::string& key) {
  // A retry acts on the key as the caller typed it, not on what a first attempt made of it.
  const std::string typed = key;
  Trapped(kAppLocation, [&] {
    key = typed;
    ActOnAdKey(key);
  });
}

float NextPosition(float step, bool markedOnly) {
  if (!markedOnly) return app.currentPos + step;
  float p = app.currentPos;
  int passes = 0;
  for (;;) {
    if (passes > kMaxWrapPasses) return 1;
    p = p + step;
    if (p > app.matchCount) {
      p = 0;
      ++passes;
      continue;
    }
    if (p < 1) {
      p = app.matchCount;
      ++passes;
      continue;
    }
    if (Entry(p) <= 0) return p;
  }
}
