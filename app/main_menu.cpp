#include "app/main_menu.h"

#include <cctype>
#include <stdexcept>
#include <vector>

#include "app/app_state.h"
#include "app/browse.h"
#include "app/config.h"
#include "app/index_search.h"
#include "app/screens.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/core/startup.h"
#include "door/io/door_exit.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "door/io/screen.h"
#include "drivers/util/number_text.h"
#include "platform/clock.h"

namespace {

const char kResetAttributes[] = "\x1b[0m\x1b[255D";
constexpr char kDoubleLine = static_cast<char>(205);
constexpr double kFatalWaitSeconds = 10;
constexpr double kSecondsPerDay = 86400;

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

std::string UpperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Single keys come from the local keyboard for a local caller, whatever the drop-file type:
// a BBS that writes a local caller into its drop file ("COM0:") has no line to read from.
bool KeysFromLocalKeyboard() {
  return app.localKeys || !CallerIsRemote();
}

std::string ReadOneKey() {
  if (!KeysFromLocalKeyboard()) return RemoteKey();
  // For a local caller GetKey reads only the keyboard. It also leaves the key in lastInput,
  // which the prompts read after their answer, so a poll must not disturb it.
  std::string answer = door.lastInput;
  std::string key = GetKey();
  door.lastInput = answer;
  return key;
}

void ShowJoinCheck() {
  // Only proves that the join screen exists before the caller sees anything.
  std::vector<std::string> unused(26);
  ShowScreen(unused, "VOXA4", 13, 23, 0, kScreenLoadOnly);
}

void PrintFatalMessage(float location, int errorNumber) {
  NewScreen();
  DoorPrint("Internal Error" + NumberText(static_cast<float>(errorNumber)) + " at" +
                NumberText(location) + ",  Closing Door",
            1, 1, 15);
}

// Seconds since start, across midnight: the clock counts from midnight.
double SecondsSince(double start) {
  double elapsed = pc::ClockSeconds() - start;
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

void WaitKeyOrTimeout(double seconds) {
  double start = pc::ClockSeconds();
  while (UpperCased(PollKey()).empty() && SecondsSince(start) < seconds) {
  }
}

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

void NewScreen() {
  if (app.ansiAtStart != 0) {
    ClearScreen();
  } else {
    DoorNewLines(1);
    PrintPlain(std::string(79, kDoubleLine), 1);
    DoorNewLines(1);
  }
  if (door.graphicsMode != 0) PrintPlain(kResetAttributes, 0);
}

std::string PollKey() {
  std::string key = ReadOneKey();
  if (key.empty()) ShuffleStep();
  return key;
}

void FlushKeys() {
  while (!ReadOneKey().empty()) {
  }
}

void ValidKeyPos(const std::string& key, float& pos) {
  if (key.empty()) return;
  size_t at = app.validKeys.find(key);
  pos = at == std::string::npos ? 0 : static_cast<float>(at + 1);
}

float MainMenuPrompt() {
  PrintPlain("@X07", 1);
  ShowScreen(app.screenLines, "VOXA2", 1, 22, 1, kScreenAllLineEnds);
  DoorInput("Choose an Option ", 0, 1, 14);
  return static_cast<float>(TextValue(door.lastInput));
}

void CloseDoor() {
  // Sent to every caller, also without ANSI: it leaves a BBS terminal in a known state.
  PrintPlain(kResetAttributes, 0);
  NewScreen();
  DoorPrint("  ", 0, 0, 7);
  DoorExit();
}

void ErrorTrap(float location, int errorNumber) {
  if (location != app.lastErrorLocation) {
    app.lastErrorLocation = location;
    return;
  }
  try {
    PrintFatalMessage(location, errorNumber);
    WaitKeyOrTimeout(kFatalWaitSeconds);
  } catch (const pc::RuntimeError&) {
    // The door is closing anyway; a second failure must not keep the caller here.
  }
  CloseDoor();
}

int TrapErrorNumber(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return kErrOutOfMemory;
  if (dynamic_cast<const std::length_error*>(&failure)) return kErrOutOfStringSpace;
  return pc::kErrIllegalFunctionCall;
}

void RunDoor() {
  DoorStartup();
  app.lastErrorLocation = 0;
  Trapped(kLocStartup, [] {
    door.doorName = "VOXA900 ONLINE";
    door.doorVersion = "1.7";
    app.ansiAtStart = door.graphicsMode;
    app.localKeys = door.dropFileType == "LOCAL";
  });
  Trapped(kLocConfig, ReadConfig);
  Trapped(kLocJoinCheck, ShowJoinCheck);
  for (;;) {
    ShowWelcome();
    RunMenu();
  }
}
