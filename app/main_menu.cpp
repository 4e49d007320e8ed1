#include "app/main_menu.h"

#include "app/app_state.h"
#include "app/browse.h"
#include "app/config.h"
#include "app/match_list.h"
#include "app/screens.h"
#include "app/search_dialog.h"
#include "app/session.h"
#include "app/startup_checks.h"
#include "app/version.h"
#include "door/core/door_state.h"
#include "door/core/startup.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "drivers/util/number_text.h"

namespace {

constexpr float kLocStartup = 20;
constexpr float kLocConfig = 100;
constexpr float kLocJoinCheck = 200;
constexpr float kLocWelcome = 300;
constexpr float kLocWelcomeWait = 310;
constexpr float kLocMenu = 400;
constexpr float kLocDispatch = 410;
constexpr float kLocInfo = 500;
constexpr float kLocInfoWait = 510;
constexpr float kLocSearch = 600;
constexpr float kLocSpecial = 700;
constexpr float kLocSpecialWait = 710;
constexpr float kLocMatchList = 800;

constexpr float kCategoryWithoutAds = 1;

enum class MenuOption { ComingSoon = 1, Information = 2, Leave = 3 };

void ShowComingSoon() {
  Trapped(kLocDispatch,
          [] { DoorPrint("This option is not yet available... COMING SOON!", 0, 1, 15); });
  Trapped(kLocDispatch, [] { PrintPlain("@WAIT@", 1); });
}

void ShowInformation() {
  Trapped(kLocDispatch, [] { PrintPlain("@X07", 0); });
  Trapped(kLocInfo, [] { ShowScreen(app.screenLines, "VOXA5", 1, 23, 1, kScreenLastLineOpen); });
  Trapped(kLocInfoWait, [] { PrintPlain("@WAIT@", 0); });
}

void ShowCategoryWithoutAds() {
  Trapped(kLocSearch, [] { PrintPlain("@X07", 0); });
  Trapped(kLocSpecial, [] { ShowScreen(app.screenLines, "VOXA6", 1, 22, 1, kScreenAllLineEnds); });
  Trapped(kLocSpecialWait, [] { PrintPlain("@WAIT@", 0); });
}

void ShowWelcome() {
  Trapped(kLocJoinCheck, [] { PrintPlain("@X07", 0); });
  Trapped(kLocWelcome, [] { ShowScreen(app.screenLines, "VOXA1", 1, 21, 1, kScreenAllLineEnds); });
  Trapped(kLocWelcomeWait, [] { PrintPlain("@WAIT@", 0); });
}

// The menu and what its options lead to; returns when browsing sends the caller back to the
// welcome screen.
void RunMenu() {
  for (;;) {
    Trapped(kLocWelcomeWait, [] { app.markedCount = 0; });
    float option = Trapped(kLocMenu, MainMenuPrompt);
    if (option == static_cast<float>(MenuOption::ComingSoon)) {
      ShowComingSoon();
      continue;
    }
    if (option == static_cast<float>(MenuOption::Information)) {
      ShowInformation();
      continue;
    }
    if (option == static_cast<float>(MenuOption::Leave)) {
      Trapped(kAppLocation, [] { CloseDoor(); });
    }
    float category = Trapped(kLocSearch, SearchDialog);
    if (app.categoryType == kCategoryWithoutAds) {
      ShowCategoryWithoutAds();
      continue;
    }
    Trapped(kLocMatchList, [&] { BuildMatchList(app.areaCodeText, category); });
    if (BrowseLoop() == BrowseOutcome::Welcome) return;
  }
}

}  // namespace

float MainMenuPrompt() {
  PrintPlain("@X07", 1);
  ShowScreen(app.screenLines, "VOXA2", 1, 22, 1, kScreenAllLineEnds);
  DoorInput("Choose an Option ", 0, 1, 14);
  return static_cast<float>(TextValue(door.lastInput));
}

void RunDoor() {
  DoorStartup();
  app.lastErrorLocation = 0;
  Trapped(kLocStartup, [] {
    door.doorName = kDoorTitle;
    door.doorVersion = kDoorVersion;
    app.ansiAtStart = door.graphicsMode;
    app.localKeys = door.dropFileType == "LOCAL";
  });
  Trapped(kLocConfig, ReadConfig);
  CheckInstallation();
  for (;;) {
    ShowWelcome();
    RunMenu();
  }
}
