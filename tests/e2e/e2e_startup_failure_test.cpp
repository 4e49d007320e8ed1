// Every way the real door ends before it served the caller: exit status 1 for the BBS, the
// reason on standard error and in the log, and the drop file left as the host wrote it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/platform/door_runner.h"

namespace {

struct Failure {
  const char* what;
  std::vector<std::string> args;
  const char* doorConfig;  // nullptr: the sample's, pointed at DOOR.SYS
  const char* dropLines;   // how many lines of the caller's DOOR.SYS are kept; nullptr: no file
  const char* comSetting;  // VOXA_COM1, nullptr: the default
  const char* told;        // on standard error
  const char* logged;      // the message in the log's end line
};

class StartupFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(StartupFailure, EndsWithStatusOneAndTheReasonAndLeavesTheDropFile) {
  const Failure& c = GetParam();
  DoorRunner door;
  door.UseDropFile("DOOR.SYS");
  if (c.doorConfig) door.WriteFile("DOOR.CFG", c.doorConfig);
  std::string drop;
  if (c.dropLines) {
    drop = DoorRunner::DoorSys("JANE CALLER", true, 45);
    size_t keep = std::stoul(c.dropLines), at = 0;
    for (size_t n = 0; n < keep && at != std::string::npos; ++n) {
      at = drop.find("\r\n", at);
      if (at != std::string::npos) at += 2;
    }
    if (at != std::string::npos) drop.resize(at);
    door.WriteFile("DOOR.SYS", drop);
  } else {
    door.RemoveFile("DOOR.SYS");
  }
  if (c.comSetting) door.SetEnv("VOXA_COM1", c.comSetting);
  door.Start(c.args);
  EXPECT_EQ(door.WaitForExit(), 1) << door.ErrorOutput();
  std::string err = door.ErrorOutput();
  EXPECT_NE(err.find(c.told), std::string::npos) << err;
  std::string log = door.ReadFile("voxa.log");
  EXPECT_NE(log.find(std::string("end: start-up failure, exit code 1: ") + c.logged),
            std::string::npos)
      << log;
  EXPECT_EQ(door.ReadFile("DOOR.SYS"), drop);
  EXPECT_EQ(door.ReceivedText().find("Welcome"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Doors, StartupFailure,
                         ::testing::Values(Failure{"NoConfigurationGiven",
                                                   {},
                                                   nullptr,
                                                   "60",
                                                   nullptr,
                                                   "No configuration file given!",
                                                   "No configuration file given!"},
                                           Failure{"ConfigurationNotFound",
                                                   {"MISSING.CFG"},
                                                   nullptr,
                                                   "60",
                                                   nullptr,
                                                   "Configuration file ( MISSING.CFG ) not found!",
                                                   "Configuration file ( MISSING.CFG ) not found!"},
                                           Failure{"ConfigurationShort",
                                                   {"DOOR.CFG"},
                                                   "DOOR.SYS\r\nHarbor Lights BBS\r\n",
                                                   "60",
                                                   nullptr,
                                                   "has no line 3 (sysop first name)!",
                                                   "Configuration file ( DOOR.CFG )"},
                                           Failure{"DropFileMissing",
                                                   {"DOOR.CFG"},
                                                   nullptr,
                                                   nullptr,
                                                   nullptr,
                                                   "Could not find ( DOOR.SYS )!",
                                                   "Could not find ( DOOR.SYS )!"},
                                           Failure{"DropFileShort",
                                                   {"DOOR.CFG"},
                                                   nullptr,
                                                   "12",
                                                   nullptr,
                                                   "Drop file DOOR.SYS is too short",
                                                   "Drop file DOOR.SYS is too short"},
                                           // The native form's drop file under a name
                                           // the door does not know: said how it was read.
                                           Failure{"DropFileOfAnUnknownName",
                                                   {"-d", "DOOR.SYS.NODE1", "DOOR.CFG"},
                                                   nullptr,
                                                   "60",
                                                   nullptr,
                                                   "Read as PCBOARD.SYS of PCBoard 14, by default: "
                                                   "its name is none the door knows and no switch "
                                                   "names a format; the switch DOORSYS, DOOR32, "
                                                   "PCB121, PCB122, RBBS or WILDCAT picks another.",
                                                   "Could not find ( DOOR.SYS.NODE1 )! Read as "
                                                   "PCBOARD.SYS of PCBoard 14, by default"},
                                           Failure{"DropFileShortBySwitch",
                                                   {"-d", "DOOR.SYS", "DOOR.CFG", "RBBS"},
                                                   nullptr,
                                                   "5",
                                                   nullptr,
                                                   "Read as DORINFOn.DEF, by the switch RBBS;",
                                                   "Drop file DOOR.SYS is too short"},
                                           Failure{"LineSettingUnusable",
                                                   {"DOOR.CFG"},
                                                   nullptr,
                                                   "60",
                                                   "bogus",
                                                   "is not stdio, fd:N, telnet:N or a device path",
                                                   "Error -9 opening comm port"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
