// The command line of the real door: its own questions and arguments kept whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <regex>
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
               {"-h", "/voxa -d DROPFILE [-n NODE] [DOORCONF] [SWITCH...]"},
               {"--version", std::string("voxa (VOXA900 ONLINE) 1.7 for ") + kBuildArch},
               {"-V", std::string("voxa (VOXA900 ONLINE) 1.7 for ") + kBuildArch}};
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

// Two nodes of one installation as a Linux host starts a native door: each with its own drop
// file and node on the command line, one DOOR.CFG for both, no script writing one per call.
TEST(CommandLine, TwoNodesShareOneConfigurationWithTheDropFileOnTheCommandLine) {
  DoorRunner node1;
  std::filesystem::create_directories(node1.Dir() + "/node1");
  std::filesystem::create_directories(node1.Dir() + "/node2");
  node1.WriteFile("DOOR.CFG", "not used\r\nHarbor Lights BBS\r\nDana\r\nWhitfield\r\n");
  node1.WriteFile("node1/door.sys", DoorRunner::DoorSys("JANE CALLER", true, 45));
  node1.WriteFile("node2/door.sys", DoorRunner::DoorSys("JOHN CALLER", false, 30));
  DoorRunner node2;
  node2.ShareDirectory(node1, "node2");
  node1.Start({"-d", node1.Dir() + "/node1/door.sys", "-n", "1", "DOOR.CFG"});
  node2.Start({"--dropfile=" + node1.Dir() + "/node2/door.sys", "--node=2", "DOOR.CFG"});
  for (DoorRunner* door : {&node1, &node2}) {
    ASSERT_TRUE(door->WaitForText("Press [ANY KEY] to continue:"))
        << door->ScreenText() << door->ErrorOutput();
    door->Type(" ");
    ASSERT_TRUE(door->WaitForText("Choose an Option")) << door->ScreenText();
    door->Type("3\r");
  }
  for (DoorRunner* door : {&node1, &node2}) {
    EXPECT_TRUE(door->WaitForText("Returning you to Harbor Lights BBS")) << door->ScreenText();
    EXPECT_EQ(door->WaitForExit(), 0) << door->ErrorOutput();
  }
  std::string log = node1.ReadFile("voxa.log");
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(node 1 pid \d+ start: JANE CALLER, drop file )"
                                                R"(DOORSYS .*/node1/door.sys)")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(node 2 pid \d+ start: JOHN CALLER)"))) << log;
  // Each node's drop file went back to it, line 4 with the node the command line gave.
  std::string drop1 = node1.ReadFile("node1/door.sys"), drop2 = node1.ReadFile("node2/door.sys");
  EXPECT_EQ(drop1.substr(0, 30), DoorRunner::DoorSys("JANE CALLER", true, 45).substr(0, 30));
  EXPECT_EQ(drop2.substr(0, 20), "COM1:\r\n38400\r\n8\r\n2\r\n");
  EXPECT_NE(drop2.find("JOHN CALLER"), std::string::npos);
}

// An editor that marks UTF-8 leaves EF BB BF before the first line of what it saves.
TEST(CommandLine, AByteOrderMarkBeforeTheFirstLineIsNoPartOfIt) {
  const std::string bom = "\xEF\xBB\xBF";
  DoorRunner door;
  door.WriteFile("DOOR.SYS", bom + DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.WriteFile("DOOR.CFG", bom + "DOOR.SYS\r\nHarbor Lights BBS\r\nDana\r\nWhitfield\r\n");
  std::string config = door.ReadFile("Voxa.cfg");
  door.WriteFile("Voxa.cfg", bom + config.substr(config.find("*FILES")));
  door.Start({"DOOR.CFG"});
  ASSERT_TRUE(door.WaitForText("Press [ANY KEY] to continue:"))
      << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("\r");
  // Voxa.cfg's first section was read: the categories are there.
  ASSERT_TRUE(door.WaitForText("1) Women Seeking Men")) << door.ScreenText();
  ASSERT_EQ(kill(door.Pid(), SIGHUP), 0);
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
  EXPECT_EQ(door.ReadFile("DOOR.SYS").rfind(bom + "COM1:\r\n", 0), 0u)
      << "the host's mark goes back with its file";
  EXPECT_NE(door.ReadFile("voxa.log").find("start: JANE CALLER, drop file DOORSYS DOOR.SYS"),
            std::string::npos)
      << door.ReadFile("voxa.log");
}

}  // namespace
