// The whole program in-process for a local caller: start-up from the command line, the local
// login, the welcome screen, the menu and its options.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/main_menu.h"
#include "door/core/door_state.h"
#include "platform/devices/memory.h"
#include "platform/lines/line_config.h"
#include "platform/lines/line_sim.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"
#include "tests/app/main_fixture.h"
#include "tests/support/door/door_world.h"

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";

class MainCycleTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    CopySamples();
  }
  void Login(bool ansi) {
    TypeWhenShown("Please enter your full complete name", "jane caller\r");
    TypeWhenShown("Do you want ANSI graphics", ansi ? "y\r" : "n\r");
  }
  int Run() {
    return ExitCodeOf([] {
      pc::DosSetCommandLine("DOOR.CFG LOCAL");
      RunDoor();
    });
  }
};

class MainCycleCallers : public MainCycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MainCycleCallers, WelcomeThenEachMenuOption) {
  bool ansi = GetParam();
  Login(ansi);
  bool welcome = false, frame = false, comingSoon = false, pauseOnLastLine = false;
  std::string status;
  Script().When("Welcome, Jane!", [&] {
    welcome = true;
    frame = Screen().find(ansi ? "\xC9\xCD\xCD" : "+===") != std::string::npos;
    status = Row(24) + "\n" + Row(25);
  });
  TypeWhenShown(kPause, " ");
  TypeWhenShownWithout("Choose an Option", kPause, "1\r");
  Script().When("This option is not yet available... COMING SOON!", [&] { comingSoon = true; });
  TypeWhenShown(kPause, "x");
  TypeWhenShownWithout("Choose an Option", "COMING SOON", "2\r");
  Script().When(kPause, [&] {
    for (int row = 1; row <= 23; ++row)
      if (Row(row).rfind("  Voxa900 Online", 0) == 0 && Row(row).find(kPause) != std::string::npos)
        pauseOnLastLine = true;
    Type("x");
  });
  TypeWhenShownWithout("Choose an Option", "A B O U T", "3\r");

  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Script().Done()) << Screen();
  EXPECT_TRUE(welcome);
  EXPECT_TRUE(frame);
  EXPECT_NE(status.find("VOXA900 ONLINE"), std::string::npos) << status;
  EXPECT_NE(status.find("1.7"), std::string::npos) << status;
  EXPECT_TRUE(comingSoon);
  EXPECT_TRUE(pauseOnLastLine);
}

INSTANTIATE_TEST_SUITE_P(Callers, MainCycleCallers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Ansi" : "PlainText"; });

// The program twice in one process, the world reset between, for the sample installation's
// caller on COM1: state that a reset missed would show in what the caller receives the second
// time or on the sysop's screen.
TEST_F(MainCycleTest, RunsAlikeAfterTheWorldIsReset) {
  struct Run {
    int exitCode = -1;
    bool scriptDone = false;
    std::string callerBytes, textMemory;
  };
  pc::SimLine lines[2];
  auto textMemory = [] {
    const uint8_t* cells = pc::MemoryView(pc::kVideoSegColour, 0);
    return std::string(reinterpret_cast<const char*>(cells), pc::kVideoPageBytes);
  };
  auto run = [&](pc::SimLine& line) {
    CopySamples();  // the drop file as the host wrote it
    pc::FitBareSerialHardware();
    pc::FitUart(0x3F8, 4, &line);
    Run r;
    ScreenScript script;
    pc::AddPump(&script);
    // At each step the sysop's screen as it is then, and the caller's key.
    auto step = [&](const char* keys) {
      return [&r, &line, &textMemory, keys] {
        r.textMemory += textMemory();
        line.Feed(keys);
      };
    };
    script.When(kPause, step(" "));
    script.WhenWithout("Choose an Option", kPause, step("1\r"));
    script.When("COMING SOON!", step("x"));
    script.WhenWithout("Choose an Option", "COMING SOON", step("3\r"));
    r.exitCode = ExitCodeOf([] {
      pc::DosSetCommandLine("DOOR.CFG");
      RunDoor();
    });
    r.scriptDone = script.Done();
    pc::RemovePump(&script);
    r.callerBytes = line.Output();
    r.textMemory += textMemory();
    // The line goes before the UART that is wired to it.
    pc::ResetWorld();
    return r;
  };
  Run first = run(lines[0]);
  UseNoonClock();
  DefineWindows();
  Run second = run(lines[1]);

  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(first.scriptDone) << Screen();
  EXPECT_NE(first.callerBytes.find("COMING SOON!"), std::string::npos);
  EXPECT_EQ(second.exitCode, first.exitCode);
  EXPECT_TRUE(second.scriptDone);
  EXPECT_EQ(second.callerBytes, first.callerBytes);
  EXPECT_EQ(second.textMemory, first.textMemory);
}

TEST_F(MainCycleTest, ACategoryWithoutAdsShowsItsScreenAndReturnsToTheMenu) {
  Login(true);
  TypeWhenShown(kPause, " ");
  TypeWhenShownWithout("Choose an Option", kPause, "\r");
  TypeWhenShown("Choose a Category", "8\r");
  bool clubScreen = false;
  Script().When("T H E   V O X A 9 0 0   C L U B   L I N E", [&] { clubScreen = true; });
  TypeWhenShown(kPause, " ");
  TypeWhenShownWithout("Choose an Option", "C L U B", "3\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Script().Done()) << Screen();
  EXPECT_TRUE(clubScreen);
}

// The sysop learns of it at start-up, with the file's name; the caller never saw the door.
TEST_F(MainCycleTest, AMissingScreenEndsTheStartBeforeTheWelcome) {
  std::remove("VOXA4.ANS");
  Login(true);
  bool message = false;
  Watch("Cannot open the screen file VOXA4.ANS", message);
  EXPECT_EQ(Run(), kExitStartupFailed);
  EXPECT_TRUE(message);
  EXPECT_EQ(app.screenLines[0], "") << "no display screen was read, the welcome included";
}

TEST_F(MainCycleTest, AMissingConfigurationEndsTheDoorAfterOneRetry) {
  std::remove("Voxa.cfg");
  Login(false);
  bool message = false;
  Watch("Internal Error 53 at 1070,  Closing Door", message);
  EXPECT_EQ(Run(), kExitInternalError);
  EXPECT_TRUE(message);
}

// A run-time failure (here: out of memory) that strikes twice inside one of the application's
// routines reports their location, whichever step of the main flow called the routine.
struct RoutineFailure {
  const char* what;
  std::vector<std::pair<std::string, std::string>> keys;  // typed when the text shows
  const char* failsAt;                                    // text on screen when it strikes
};

void PrintTo(const RoutineFailure& c, std::ostream* os) {
  *os << c.what;
}

class FailureInsideARoutine : public MainCycleTest,
                              public ::testing::WithParamInterface<RoutineFailure> {};

TEST_P(FailureInsideARoutine, ReportsTheLocationOfTheApplicationsRoutines) {
  const RoutineFailure& c = GetParam();
  Login(true);
  TypeWhenShown(kPause, " ");
  TypeWhenShownWithout("Choose an Option", kPause, "\r");
  for (const auto& [text, keys] : c.keys) TypeWhenShown(text, keys);
  // The second failure strikes in the retry of the same routine.
  for (int i = 0; i < 2; ++i) Script().When(c.failsAt, [] { throw std::bad_alloc(); });
  bool message = false;
  Watch("Internal Error 7 at 1070,  Closing Door", message);
  EXPECT_EQ(Run(), kExitInternalError);
  EXPECT_TRUE(message) << Screen();
}

INSTANTIATE_TEST_SUITE_P(Routines, FailureInsideARoutine,
                         ::testing::Values(RoutineFailure{"SearchDialog", {}, "Choose a Category"},
                                           RoutineFailure{"ShowAd",
                                                          {{"Choose a Category", "0\r"},
                                                           {"Choose an Area Code", "\r"}},
                                                          "oin Voxa900, H)elp"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
