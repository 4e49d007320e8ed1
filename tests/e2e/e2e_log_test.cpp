// The door's log as a sysop reads it: a start and an end line per run, appended to voxa.log in
// the door's directory, and failures that name the file they are about.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/platform/door_runner.h"

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "2026-12-23 17:10:02 node 1 pid 4242 " and the rest of the line.
std::string Event(const std::string& line, pid_t pid) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+|-) pid (\d+) (.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, stamp)) return "<no stamp: " + line + ">";
  if (m[2] != std::to_string(pid)) return "<pid " + m[2].str() + ": " + line + ">";
  return m[1].str() + " " + m[3].str();
}

// A caller who goes straight to the menu and leaves by option 3.
void VisitAndLeave(DoorRunner& door) {
  door.Start({"DOOR.CFG"});
  ASSERT_TRUE(door.WaitForText(kPause)) << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("3\r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// How often standard error said that the log cannot be written (once at most).
int LogNotices(const DoorRunner& door) {
  std::string err = door.ErrorOutput();
  int count = 0;
  for (size_t at = err.find("The log cannot be written"); at != std::string::npos;
       at = err.find("The log cannot be written", at + 1))
    ++count;
  return count;
}

class LogTest : public ::testing::Test {
 protected:
  void StartCaller() {
    door_.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
    door_.UseDropFile("DOOR.SYS");
    door_.Start({"DOOR.CFG"});
  }
  void Expect(const std::string& text) {
    ASSERT_TRUE(door_.WaitForText(text)) << "waiting for \"" << text << "\"\n"
                                         << door_.ScreenText() << door_.ErrorOutput();
  }
  void ToTheMenu() {
    Expect(kPause);
    door_.Type(" ");
    Expect("Choose an Option");
  }
  std::vector<std::string> Log() const { return Lines(door_.ReadFile("voxa.log")); }
  std::string Start() const {
    return "1 start: JANE CALLER, drop file DOORSYS DOOR.SYS, line COM1";
  }
  DoorRunner door_;
};

TEST_F(LogTest, LeavingByTheMenuAppendsAStartAndAnEnd) {
  door_.WriteFile("voxa.log", "an earlier run\n");
  StartCaller();
  ToTheMenu();
  door_.Type("3\r");
  ASSERT_EQ(door_.WaitForExit(), 0) << door_.ErrorOutput();
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u) << door_.ReadFile("voxa.log");
  EXPECT_EQ(log[0], "an earlier run");  // appended, never truncated
  EXPECT_EQ(Event(log[1], door_.Pid()), Start());
  EXPECT_EQ(Event(log[2], door_.Pid()), "1 end: menu");
}

// The drop file vanished while the caller was in the door: the way out was the menu, but the
// log says that the write-back then failed, with the status the BBS got.
TEST_F(LogTest, AWriteBackThatFailsAfterTheMenuIsLoggedWithTheExitStatus) {
  StartCaller();
  ToTheMenu();
  door_.RemoveFile("DOOR.SYS");
  door_.Type("3\r");
  ASSERT_TRUE(door_.WaitForText(",  Closing Door", 20)) << door_.ScreenText();
  door_.Type("q");
  int code = door_.WaitForExit(30);
  EXPECT_NE(code, 0);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u) << door_.ReadFile("voxa.log");
  std::string end = Event(log[1], door_.Pid());
  EXPECT_NE(end, "1 end: menu");
  const std::string failure = "The drop file was not written back: DOOR.SYS: ";
  size_t first = end.find(failure);
  EXPECT_NE(first, std::string::npos) << end;
  EXPECT_EQ(end.find(failure, first + 1), std::string::npos) << "said twice: " << end;
  EXPECT_NE(end.find(", exit code " + std::to_string(code)), std::string::npos) << end;
}

TEST_F(LogTest, AHangUpEndsAsCarrierLost) {
  StartCaller();
  Expect(kPause);
  ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
  ASSERT_EQ(door_.WaitForExit(), 0) << door_.ErrorOutput();
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u) << door_.ReadFile("voxa.log");
  EXPECT_EQ(Event(log[0], door_.Pid()), Start());
  EXPECT_EQ(Event(log[1], door_.Pid()), "1 end: carrier lost");
}

// Found at start-up: the caller sees nothing of the door; the sysop learns which file it was.
TEST_F(LogTest, AMissingScreenOrIndexIsNamedInTheLogAndOnStandardError) {
  struct Case {
    const char* missing;
    const char* told;
  } cases[] = {{"VOXA1.ANS", "Cannot open the screen file VOXA1.ANS: "},
               {"voxaidx.idx", "Cannot open the index voxaidx.idx: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    DoorRunner door;
    door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
    door.UseDropFile("DOOR.SYS");
    door.RemoveFile(c.missing);
    door.Start({"DOOR.CFG"});
    EXPECT_EQ(door.WaitForExit(), 1);
    EXPECT_EQ(door.ReceivedText().find(c.missing), std::string::npos)
        << "the caller sees no file name";
    std::string err = door.ErrorOutput();
    EXPECT_NE(err.find(c.told), std::string::npos) << err;
    std::vector<std::string> log = Lines(door.ReadFile("voxa.log"));
    ASSERT_EQ(log.size(), 2u) << door.ReadFile("voxa.log");
    std::string end = Event(log[1], door.Pid());
    EXPECT_EQ(end.rfind(std::string("1 end: start-up failure, exit code 1: ") + c.told, 0), 0u)
        << end;
  }
}

// A screen that goes missing during the call is an internal error: the caller sees the
// classic text only, the log names the file, and the BBS gets status 2.
TEST_F(LogTest, AScreenLostDuringTheCallIsAnInternalErrorNamedInTheLog) {
  StartCaller();
  ToTheMenu();
  door_.RemoveFile("VOXA5.ANS");
  door_.Type("2\r");
  std::smatch m;
  ASSERT_TRUE(door_.WaitForText(",  Closing Door")) << door_.ScreenText() << door_.ErrorOutput();
  std::string screen = door_.ScreenText();
  ASSERT_TRUE(
      std::regex_search(screen, m, std::regex(R"(Internal Error 53 at (\d+),  Closing Door)")))
      << screen;
  door_.Type("q");
  EXPECT_EQ(door_.WaitForExit(), 2);
  EXPECT_EQ(door_.ReceivedText().find("VOXA5.ANS"), std::string::npos);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u) << door_.ReadFile("voxa.log");
  std::string end = Event(log[1], door_.Pid());
  EXPECT_EQ(end.rfind("1 end: internal error 53 at " + m[1].str() + ": ", 0), 0u) << end;
  EXPECT_NE(end.find("VOXA5.ANS"), std::string::npos) << end;
  EXPECT_NE(end.find(", exit code 2"), std::string::npos) << end;
}

TEST_F(LogTest, AStartUpFailureIsLoggedWithItsMessage) {
  door_.UseDropFile("DOOR.SYS");  // not there
  door_.Start({"DOOR.CFG"});
  int code = door_.WaitForExit();
  EXPECT_NE(code, -1);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 1u) << door_.ReadFile("voxa.log");
  EXPECT_EQ(Event(log[0], door_.Pid()), "- end: start-up failure, exit code " +
                                            std::to_string(code) +
                                            ": Could not find ( DOOR.SYS )! Read as DOOR.SYS, "
                                            "by its name; the switch DOORSYS, DOOR32, PCB121, "
                                            "PCB122, RBBS or WILDCAT picks another.");
}

TEST_F(LogTest, VoxaLogNamesTheFileOrTurnsItOffAndAnUnwritableLogNeverStopsTheDoor) {
  struct Case {
    std::string setting;
    std::string file;  // where the lines go, empty: nowhere
    bool notice;
  } cases[] = {{"none", "", false},
               {"other.log", "other.log", false},
               {"/nonexistent/dir/voxa.log", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    DoorRunner door;
    door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
    door.UseDropFile("DOOR.SYS");
    door.SetEnv("VOXA_LOG", c.setting);
    ASSERT_NO_FATAL_FAILURE(VisitAndLeave(door));
    EXPECT_EQ(door.ReadFile("voxa.log"), "");
    if (!c.file.empty()) {
      EXPECT_EQ(Lines(door.ReadFile(c.file)).size(), 2u);
    }
    EXPECT_EQ(LogNotices(door), c.notice ? 1 : 0) << door.ErrorOutput();
  }
}

// Others may write to the door's directory: what they leave under the log's name gets none of
// the lines (the start line carries the caller's name), and the door serves the caller anyway.
TEST_F(LogTest, APlantedLinkFifoOrForeignFileIsRefusedAndTheDoorRunsOn) {
  enum class Plant { Symlink, Fifo, ForeignFile };
  for (Plant plant : {Plant::Symlink, Plant::Fifo, Plant::ForeignFile}) {
    SCOPED_TRACE(int(plant));
    DoorRunner door;
    door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
    door.UseDropFile("DOOR.SYS");
    door.WriteFile("victim", "untouched\n");
    std::string log = door.Dir() + "/voxa.log";
    switch (plant) {
      case Plant::Symlink:
        ASSERT_EQ(symlink((door.Dir() + "/victim").c_str(), log.c_str()), 0);
        break;
      case Plant::Fifo:
        ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
        break;
      case Plant::ForeignFile:
        if (geteuid() != 0) continue;  // only root can give a file away
        door.WriteFile("voxa.log", "");
        ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
        break;
    }
    ASSERT_NO_FATAL_FAILURE(VisitAndLeave(door));
    EXPECT_EQ(door.ReadFile("victim"), "untouched\n");
    if (plant == Plant::ForeignFile) {
      EXPECT_EQ(door.ReadFile("voxa.log"), "");
    }
    EXPECT_EQ(LogNotices(door), 1) << door.ErrorOutput();
  }
}

}  // namespace
