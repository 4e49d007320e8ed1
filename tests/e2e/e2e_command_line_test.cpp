// The command line of the real door: its own questions and arguments kept whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/version.h"
#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/installation.h"

namespace {

TEST(CommandLine, HelpAndVersionAnswerBeforeTheStartUp) {
  struct Case {
    const char* ask;
    std::string expected;
  } cases[] = {{"--help", "/voxa DOORCONF [SWITCH...]"},
               {"--version", std::string("voxa (VOXA900 ONLINE) 1.7 for ") + kBuildArch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ask);
    DoorRunner door;
    door.Start({c.ask});
    EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
    EXPECT_NE(door.ReceivedText().find(c.expected), std::string::npos) << door.ReceivedText();
    // Neither is taken for a configuration name: no start-up screen, nothing on stderr.
    EXPECT_EQ(door.ReceivedText().find("Configuration file"), std::string::npos);
    EXPECT_EQ(door.ErrorOutput(), "");
  }
}

// The tools answer as the door does: one release, and the machine they were built for.
TEST(CommandLine, EveryProgramReportsTheSameReleaseAndMachine) {
  for (const char* program : {"voxa", "voxaidx", "voxasysop"}) {
    SCOPED_TRACE(program);
    std::FILE* out = popen((ProgramShellCommand(program) + " --version").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[200] = "";
    std::string said = std::fgets(line, sizeof line, out) ? line : "";
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(said, VersionLine(program));
  }
}

TEST(CommandLine, AConfigurationPathWithBlanksIsOneArgument) {
  DoorRunner door;
  std::filesystem::create_directory(door.Dir() + "/My Door");
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.WriteFile("My Door/node1.cfg",
                 door.Dir() + "/DOOR.SYS\r\nHarbor Lights BBS\r\nDana\r\nWhitfield\r\n");
  door.Start({door.Dir() + "/My Door/node1.cfg", "doorsys"});
  ASSERT_TRUE(door.WaitForText("Press [ANY KEY] to continue:"))
      << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("3\r");
  EXPECT_TRUE(door.WaitForText("Returning you to Harbor Lights BBS")) << door.ScreenText();
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
}

}  // namespace
