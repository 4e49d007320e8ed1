#include "door/core/startup.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "drivers/serial/com.h"
#include "platform/devices/memory.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "tests/support/door/door_fixture.h"
#include "tests/support/platform/sim_serial.h"

namespace {

class StartupTest : public DoorFixture {
 protected:
  // Answers for the local login, so a "LOCAL" run never waits on the keyboard.
  void TypeLocalLogin() { Type("sam sysop\rY\r"); }
};

struct SwitchCase {
  const char* commandLine;
  const char* dropPath;
  const char* type;
  const char* tail;
  int32_t lockedBaud;
  float networkMode;
};

// Drop files are absent on purpose: the reader ends the run, and everything start-up decided
// before it is already in DoorState.
TEST_F(StartupTest, SwitchTableAndDropFileNames) {
  const SwitchCase cases[] = {
      {"DOOR.CFG", "C:\\PCB\\PCBOARD.SYS", "PCB14", "", 0, 0},
      {"DOOR.CFG", "/bbs/DOOR.SYS", "DOORSYS", "", 0, 0},
      {"DOOR.CFG", "/bbs/door.sys", "PCB14", "", 0, 0},  // the name test is case-sensitive
      {"DOOR.CFG", "/bbs/CALLINFO.BBS", "WILDCAT", "", 0, 0},
      {"DOOR.CFG", "/bbs/DORINFO1.DEF", "RBBS", "", 0, 0},
      {"DOOR.CFG", "/bbs/DORINFO/DOOR.SYS", "RBBS", "", 0, 0},  // later tests win
      {"door.cfg pcb121", "/bbs/DOOR.SYS", "PCB121", "", 0, 0},
      {"DOOR.CFG PCB122", "/bbs/DOOR.SYS", "PCB122", "", 0, 0},
      {"DOOR.CFG RBBS", "/bbs/DOOR.SYS", "RBBS", "", 0, 0},
      {"DOOR.CFG WILDCAT", "/bbs/DOOR.SYS", "WILDCAT", "", 0, 0},
      {"DOOR.CFG DOORSYS", "/bbs/PCBOARD.SYS", "DOORSYS", "", 0, 0},
      {"DOOR.CFG LOCAL DOORSYS", "/bbs/PCBOARD.SYS", "DOORSYS", "", 0, 0},
      {"DOOR.CFG EXTRA IRQ=5 ADDR=&H3F8", "/bbs/DOOR.SYS", "DOORSYS", "EXTRA", 0, 0},
      {"DOOR.CFG IRQ=5 MORE ADDR=&H2F8 WORDS", "/bbs/DOOR.SYS", "DOORSYS", "MORE WORDS", 0, 0},
      {"DOOR.CFG LOCKED:38400 DOORSYS", "/bbs/DOOR.SYS", "DOORSYS", "", 38400, 0},
      {"DOOR.CFG LOCKED:", "/bbs/DOOR.SYS", "DOORSYS", "", 0, 0},
      {"DOOR.CFG LOCKED:99999999999", "/bbs/DOOR.SYS", "DOORSYS", "", 0, 0},
      {"  door.cfg   network  hello  ", "/bbs/DOOR.SYS", "DOORSYS", "HELLO", 0, 1},
      {"DOOR.CFG RBBS RBBS", "/bbs/DOOR.SYS", "RBBS", "RBBS", 0, 0},  // first occurrence only
      // Switches are whole words: a word that merely holds one is kept in the tail.
      {"DOOR.CFG RBBSRBBS", "/bbs/DOOR.SYS", "DOORSYS", "RBBSRBBS", 0, 0},
      {"DOOR.CFG XLOCALHEROX", "/bbs/DOOR.SYS", "DOORSYS", "XLOCALHEROX", 0, 0},
      {"DOOR.CFG XIRQ=5 NETWORKS", "/bbs/DOOR.SYS", "DOORSYS", "XIRQ=5 NETWORKS", 0, 0},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine) + " / " + c.dropPath);
    ResetDoorState();
    WriteDoorConfig("DOOR.CFG", c.dropPath);
    SetCommandLine(c.commandLine);
    testing::internal::CaptureStderr();  // the missing drop file is reported there
    RunStartup();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(door.dropFileType, c.type);
    EXPECT_EQ(door.commandTail, c.tail);
    EXPECT_EQ(door.lockedBaud, c.lockedBaud);
    EXPECT_EQ(door.networkMode, c.networkMode);
    EXPECT_EQ(door.dropFilePath, c.dropPath);
    EXPECT_EQ(door.boardName, "TEST BBS");
    EXPECT_EQ(door.sysopFirstName, "SAM");
    EXPECT_EQ(door.sysopLastName, "SYSOP");
  }
}

// Arguments as a BBS passes them: the configuration name is the first one whole, blanks and
// all; the switches are found in the others.
TEST_F(StartupTest, ArgumentsAreKeptWhole) {
  std::filesystem::create_directory(Dir() + "/My Door");
  WriteDoorConfig("My Door/node1.cfg", "/bbs/DOOR.SYS");
  struct {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{Dir() + "/My Door/node1.cfg"}, ""},
      {{Dir() + "/my door/NODE1.CFG", "network", "two words"}, "TWO WORDS"},
      {{"", "  ", "  My Door/node1.cfg", "pcb121"}, ""},  // leading blanks are skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    ResetDoorState();
    pc::DosSetArguments(c.args);
    testing::internal::CaptureStderr();  // the missing drop file is reported there
    RunStartup();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(door.dropFilePath, "/bbs/DOOR.SYS");
    EXPECT_EQ(door.commandTail, c.tail);
  }
  EXPECT_EQ(door.dropFileType, "PCB121");
  // A switch word inside the name is part of the name, not a switch.
  ResetDoorState();
  pc::DosSetArguments({Dir() + "/LOCAL door/node1.cfg"});
  testing::internal::CaptureStderr();
  EXPECT_NE(RunStartup(), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/LOCAL DOOR/NODE1.CFG ) not found!"), std::string::npos) << err;
}

// The native form of Linux doors: the drop file from -d, the names from one DOOR.CFG shared
// by every node (its first line unused) or from the settings, the node from -n.
TEST_F(StartupTest, NativeCommandLine) {
  WriteDoorConfig("DOOR.CFG", "/unused/DOOR.SYS");
  struct Case {
    std::vector<std::string> args;
    const char* dropPath;
    const char* type;
    const char* tail;
    float node;  // 0: not given
  } cases[] = {
      {{"-d", "/bbs/node2/door.sys", "-n", "2", "DOOR.CFG"},
       "/bbs/node2/door.sys",
       "DOORSYS",
       "",
       2},
      {{"--dropfile=/bbs/n3/DOOR32.SYS", "--node=3", "DOOR.CFG"},
       "/bbs/n3/DOOR32.SYS",
       "DOOR32",
       "",
       3},
      {{"-d/bbs/x/callinfo.bbs", "--node", "7", "DOOR.CFG", "extra"},
       "/bbs/x/callinfo.bbs",
       "WILDCAT",
       "EXTRA",
       7},
      {{"--dropfile", "/bbs/x/drop.txt", "doorsys", "DOOR.CFG"},
       "/bbs/x/drop.txt",
       "DOORSYS",
       "",
       0},
      {{"-d", "/bbs/x/pcboard.sys", "DOOR.CFG"}, "/bbs/x/pcboard.sys", "PCB14", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropPath);
    ResetDoorState();
    pc::DosSetArguments(c.args);
    testing::internal::CaptureStderr();  // the missing drop file is reported there
    RunStartup();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(door.dropFilePath, c.dropPath);
    EXPECT_EQ(door.dropFileType, c.type);
    EXPECT_EQ(door.commandTail, c.tail);
    EXPECT_EQ(door.boardName, "TEST BBS");
    EXPECT_EQ(door.sysopFirstName, "SAM");
    EXPECT_NE(err.find(std::string("Could not find ( ") + c.dropPath + " )!"), std::string::npos)
        << err;
  }

  // Without DOOR.CFG the names come from the settings.
  ResetDoorState();
  ::setenv("VOXA_BBS_NAME", "Harbor Lights BBS", 1);
  ::setenv("VOXA_SYSOP_NAME", "Dana Whitfield", 1);
  pc::DosSetArguments({"-d", "/bbs/DOOR.SYS"});
  testing::internal::CaptureStderr();
  RunStartup();
  testing::internal::GetCapturedStderr();
  ::unsetenv("VOXA_BBS_NAME");
  ::unsetenv("VOXA_SYSOP_NAME");
  EXPECT_EQ(door.boardName, "Harbor Lights BBS");
  EXPECT_EQ(door.sysopFirstName, "Dana");
  EXPECT_EQ(door.sysopLastName, "Whitfield");
}

TEST_F(StartupTest, NativeCommandLineErrorsNameTheProblemAndTheUsage) {
  SetProgramName("/usr/games/voxa");
  struct Case {
    std::vector<std::string> args;
    const char* told;
  } cases[] = {
      {{"-x"}, "Unknown option -x!"},
      {{"-d"}, "Option -d needs a value!"},
      {{"--dropfile="}, "Option --dropfile needs the drop file's path!"},
      {{"-n", "2"}, "No drop file given: -d DROPFILE is needed!"},
      {{"-d", "/bbs/DOOR.SYS", "-n", "0"}, "Node ( 0 ) is not a whole number from 1 to 65535!"},
      {{"-d", "/bbs/DOOR.SYS", "-n", "2x"}, "Node ( 2x ) is not a whole number from 1 to 65535!"},
      {{"-d", "/bbs/DOOR.SYS"},
       "No BBS and sysop names: give DOORCONF, or set VOXA_BBS_NAME and VOXA_SYSOP_NAME!"},
      {{"-d", "/bbs/DOOR.SYS", "NOSUCH.CFG"}, "Configuration file ( NOSUCH.CFG ) not found!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    ResetDoorState();
    pc::DosSetArguments(c.args);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunStartup(), kExitStartupFailed);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.told, 0), 0u) << err;
  }
  ResetDoorState();
  pc::DosSetArguments({"-x"});
  testing::internal::CaptureStderr();
  RunStartup();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Usage: /usr/games/voxa DOORCONF [SWITCH...]  or  -d DROPFILE [-n NODE] "
                     "[DOORCONF] [SWITCH...]"),
            std::string::npos)
      << err;
  SetProgramName("voxa");
}

TEST_F(StartupTest, LocalRunSetsWindowsAndDefaults) {
  WriteDoorConfig("DOOR.CFG", "/bbs/PCBOARD.SYS");
  SetCommandLine("door.cfg local");
  SetTime(9, 7, 33);
  TypeLocalLogin();
  EXPECT_EQ(RunStartup(), -1);
  EXPECT_EQ(door.dropFileType, "LOCAL");
  EXPECT_EQ(door.videoSegment, 0xB800);
  EXPECT_EQ(door.currentWindow, 1);
  EXPECT_EQ(door.highlightColor, 11);
  EXPECT_EQ(door.inputTimeoutSeconds, 300);
  EXPECT_EQ(door.echoMask, "");
  EXPECT_EQ(door.oneValue, 1);
  EXPECT_EQ(door.zeroValue, 0);
  EXPECT_EQ(door.minusOneValue, -1);
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_EQ(door.creditedMinutes, 0);
  EXPECT_EQ(door.doorEntryTime.str(), "09:07");
  ASSERT_EQ(door.inputCharSet.size(), 255u);
  for (int c = 1; c <= 255; ++c) EXPECT_EQ(uint8_t(door.inputCharSet[c - 1]), c);
  EXPECT_EQ(door.chatCharSet, door.inputCharSet);
}

// The windows are set up before the switches are read, and their first call initialises the
// serial driver: the PS/2 table the switch asks for then stands when the caller's port opens,
// although the BIOS names other addresses for ports 3 and 4.
TEST_F(StartupTest, ThePs2SwitchOutlastsTheBiosAddressesOfTheFirstOpen) {
  ComReset();
  test::SimSerial serial;
  pc::PokeWord(pc::kBiosDataSeg, pc::kBdaComBases + 4, 0x3E8);
  pc::PokeWord(pc::kBiosDataSeg, pc::kBdaComBases + 6, 0x2E8);
  std::filesystem::copy_file(SourceDir() + "/tests/door/fixtures/DOOR.SYS", Dir() + "/DOOR.SYS");
  WriteDoorConfig("DOOR.CFG", Dir() + "/DOOR.SYS");
  SetCommandLine("DOOR.CFG PS2");
  ASSERT_EQ(RunStartup(), -1);
  ASSERT_NE(door.baudRate, 1) << "the caller is remote: the port was opened";
  struct Case {
    int16_t port;
    uint16_t base;
  } cases[] = {{1, 0x3F8}, {2, 0x2F8}, {3, 0x3220}, {4, 0x3228}, {8, 0x5228}};
  for (const Case& c : cases) {
    uint16_t base = 0;
    int16_t irq = 0, err = 0;
    ComGetPortConfig(c.port, base, irq, err);
    EXPECT_EQ(base, c.base) << "port " << c.port;
  }
  ComReset();
}

struct ErrorScreenCase {
  const char* commandLine;
  const char* row12;
  bool examples;
};

TEST_F(StartupTest, ErrorScreensAtTheirRows) {
  const ErrorScreenCase cases[] = {
      {"", "No configuration file given!", true},
      {"   ", "No configuration file given!", true},
      {"local", "Must still include a configuration file for local mode use!", true},
      // The name keeps the blank before the next word, and the message shows it.
      {"local door.cfg", "Configuration file ( LOCAL  ) not found!", false},
      {"missing.cfg", "Configuration file ( MISSING.CFG ) not found!", false},
  };
  WriteDoorConfig("DOOR.CFG", "/bbs/DOOR.SYS");
  for (const ErrorScreenCase& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ResetDoorState();
    SetCommandLine(c.commandLine);
    testing::internal::CaptureStderr();
    int code = RunStartup();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitStartupFailed);
    std::string row12 = c.row12;
    EXPECT_EQ(RowText(12), row12 + std::string(80 - row12.size(), ' '));
    EXPECT_EQ(AttrAt(12, 1), 0x07);
    EXPECT_EQ(RowText(13), std::string(80, ' '));
    std::string ex1 = "Example: DOOR DOORCONF.CFG        (for local or remote use)";
    std::string ex2 = "         DOOR DOORCONF.CFG LOCAL  (for local mode use)";
    EXPECT_EQ(RowText(14, 1, int(ex1.size())), c.examples ? ex1 : std::string(ex1.size(), ' '));
    EXPECT_EQ(RowText(15, 1, int(ex2.size())), c.examples ? ex2 : std::string(ex2.size(), ' '));
    EXPECT_NE(err.find(c.row12), std::string::npos) << err;
  }
}

TEST_F(StartupTest, ShortConfigurationFileNamesFileAndLine) {
  WriteFile("DOOR.CFG", "/bbs/DOOR.SYS\r\nTEST BBS\r\n");
  SetCommandLine("DOOR.CFG LOCAL");
  testing::internal::CaptureStderr();
  int code = RunStartup();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(code, -1);
  EXPECT_NE(code, 0);
  std::string expected = "Configuration file ( DOOR.CFG  ) has no line 3 (sysop first name)!";
  EXPECT_EQ(RowText(12, 1, int(expected.size())), expected);
  EXPECT_NE(err.find(expected), std::string::npos) << err;
}

TEST_F(StartupTest, UnreadableConfigurationFileIsReported) {
  std::filesystem::create_directory(Dir() + "/DOOR.CFG");
  SetCommandLine("DOOR.CFG");
  testing::internal::CaptureStderr();
  int code = RunStartup();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(code, -1);
  EXPECT_NE(err.find("DOOR.CFG"), std::string::npos) << err;
  EXPECT_EQ(door.dropFilePath, "");
}

TEST_F(StartupTest, MonochromeAdapterUsesSegmentB000) {
  pc::PokeByte(pc::kBiosDataSeg, pc::kBdaEquipment,
               uint8_t(pc::PeekByte(pc::kBiosDataSeg, pc::kBdaEquipment) | 0x30));
  SetCommandLine("");
  EXPECT_EQ(RunStartup(), kExitStartupFailed);
  EXPECT_EQ(door.videoSegment, pc::kVideoSegMono);
  std::string text = "No configuration file given!";
  for (size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(char(pc::PeekByte(pc::kVideoSegMono, uint16_t(11 * 160 + i * 2))), text[i]);
}

TEST_F(StartupTest, ConfigurationLinesAreReadWhole) {
  WriteFile("DOOR.CFG", "  /bbs/DOOR.SYS\r\nBIG, BAD BBS\r\n\r\nSYSOP\r\nIGNORED\r\n");
  SetCommandLine("DOOR.CFG");
  RunStartup();
  EXPECT_EQ(door.dropFilePath, "  /bbs/DOOR.SYS");
  EXPECT_EQ(door.boardName, "BIG, BAD BBS");
  EXPECT_EQ(door.sysopFirstName, "");
  EXPECT_EQ(door.sysopLastName, "SYSOP");
}

}  // namespace
