// Start-up failures as the sysop sees them: on the console's terminal at the rows start-up
// gives them, in their colours, left there after the door ended, and on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/platform/console_pty.h"
#include "tests/support/platform/door_runner.h"

namespace {

const char kExample1[] = "Example: DOOR DOORCONF.CFG        (for local or remote use)";
const char kExample2[] = "         DOOR DOORCONF.CFG LOCAL  (for local mode use)";

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  const char* row12;
  bool examples;
};

class CommandLineFailure : public ::testing::TestWithParam<std::tuple<CommandLineCase, bool>> {};

// The sysop runs the door at a terminal with a bad command line: no caller is known yet, so
// the door's own terminal shows the screen, and it stays there once the door has ended.
TEST_P(CommandLineFailure, StandsAtItsRowsOnTheDoorsTerminal) {
  const auto& [c, utf8] = GetParam();
  DoorRunner door;
  if (utf8) {
    door.SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
    door.SetTerminalUtf8(true);
  }
  door.Start(c.args);
  door.WaitForExit();
  EXPECT_EQ(door.Row(12), c.row12) << door.ScreenText();
  EXPECT_EQ(door.Row(14), c.examples ? kExample1 : "") << door.ScreenText();
  EXPECT_EQ(door.Row(15), c.examples ? kExample2 : "") << door.ScreenText();
  EXPECT_EQ(door.Row(1), "") << "the screen was cleared first";
  std::string err = door.ErrorOutput();
  EXPECT_NE(err.find(c.row12), std::string::npos) << err;
  if (c.examples) {
    EXPECT_NE(err.find(kExample2), std::string::npos) << err;
  }
}

const CommandLineCase kCommandLines[] = {
    {"NoArguments", {}, "No configuration file given!", true},
    {"OnlyLocal", {"local"}, "Must still include a configuration file for local mode use!", true},
    {"NoSuchFile", {"NOSUCH.CFG"}, "Configuration file ( NOSUCH.CFG ) not found!", false},
};

INSTANTIATE_TEST_SUITE_P(Startup, CommandLineFailure,
                         ::testing::Combine(::testing::ValuesIn(kCommandLines), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Utf8" : "Cp437");
                         });

// The caller is on the door's standard input/output; the sysop's console is a terminal of its
// own. What ends the door before the caller is served shows there in light red, not on the
// caller's line, and the drop file stays as the BBS wrote it.
struct LineCase {
  const char* name;
  const char* com1;      // VOXA_COM1, "" for the default
  const char* dropFile;  // "" for a drop file that is not there
  const char* message;   // how row 1 begins
};

class CallerLineFailure : public ::testing::TestWithParam<LineCase> {};

TEST_P(CallerLineFailure, ShowsOnTheConsoleTerminalInLightRed) {
  const LineCase& c = GetParam();
  test::ConsolePty console;
  DoorRunner door;
  door.SetEnv("VOXA_CONSOLE_TTY", console.Path());
  door.SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
  if (*c.com1) door.SetEnv("VOXA_COM1", c.com1);
  door.UseDropFile("DOOR.SYS");
  if (*c.dropFile) door.WriteFile("DOOR.SYS", c.dropFile);
  door.Start({"DOOR.CFG"});
  door.WaitForExit();
  const std::string message = c.message;
  ASSERT_TRUE(console.WaitForText(message, 5)) << console.Text() << door.ErrorOutput();
  EXPECT_EQ(console.Row(1).substr(0, message.size()), message) << console.Text();
  EXPECT_EQ(console.Screen().Cell(0, 0).fg, 9) << "light red";
  EXPECT_NE(door.ErrorOutput().find(message), std::string::npos) << door.ErrorOutput();
  EXPECT_EQ(door.ReceivedText().find(message), std::string::npos) << "not on the caller's line";
  if (*c.dropFile) {
    EXPECT_EQ(door.ReadFile("DOOR.SYS"), c.dropFile) << "drop file untouched";
  }
}

const std::string kDoorSys = DoorRunner::DoorSys("JANE CALLER", true, 45);

const LineCase kLines[] = {
    {"DropFileMissing", "", "", "Could not find ( DOOR.SYS )!"},
    {"DropFileShort", "", "COM1:\r\n2400\r\n",
     "Drop file DOOR.SYS is too short: line 3 is missing"},
    {"DeviceMissing", "/nonexistent/tty", kDoorSys.c_str(), "Error -9 opening comm port"},
};

INSTANTIATE_TEST_SUITE_P(Startup, CallerLineFailure, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
