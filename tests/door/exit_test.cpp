// Leaving the door: the goodbye, the drop file written back once, the port released, the exit
// code; and the timed wait with its midnight rule.
#include <signal.h>

#include <cmath>
#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "door/io/door_exit.h"
#include "drivers/serial/com.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/signals.h"
#include "tests/door/dropfile_support.h"
#include "tests/door/input_fixture.h"
#include "tests/support/platform/wake_log.h"

namespace {

class DoorExitTest : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    MakeLocalCaller();
    door.timeCheckFlag = "Y";
    door.endMinute = 12 * 60 + 30;
  }

  void TearDown() override {
    if (pumpAdded_) pc::RemovePump(&script_);
    pc::ResetSignals();
    DropFileTest::TearDown();
  }

  void AfterSeconds(double seconds, std::function<void()> action) {
    // Added again each time: a reset of the world between runs takes the pumps out.
    pc::RemovePump(&script_);
    pc::AddPump(&script_);
    pumpAdded_ = true;
    script_.After(seconds, std::move(action));
  }

  // Counts the drop files written: the hook runs once per replacement.
  static int& Writes() {
    static int writes = 0;
    return writes;
  }
  static void CountWrites() {
    Writes() = 0;
    SetReplaceHook([](const std::string&) { ++Writes(); });
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

 private:
  ScriptPump script_;
  bool pumpAdded_ = false;
};

TEST_F(DoorExitTest, LocalRunShowsTheGoodbyeAndWritesNothing) {
  std::string other = WriteFile("DOOR.SYS", Fixture("DOOR.SYS"));
  door.dropFilePath = other;
  double start = pc::ClockSeconds();
  EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);
  EXPECT_EQ(Screen(),
            "Closing Door . . . Click!\n"
            "Returning you to TEST BBS . . . Please wait . . .");
  EXPECT_GE(pc::ClockSeconds() - start, 2.0) << "three waits of one second";
  EXPECT_EQ(Installed(), Fixture("DOOR.SYS"));
}

TEST_F(DoorExitTest, ExitCodeSetByTheApplication) {
  door.exitCode = 3;
  EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 3);
}

TEST_F(DoorExitTest, DoorSysCallerGetsTheFileBack) {
  Install("DOOR.SYS", WithLine(Fixture("DOOR.SYS"), 1, "COM0:"), "DOORSYS");
  ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
  EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);
  EXPECT_EQ(Count(Screen(), "Closing Door"), 1);
  std::string back = Installed();
  EXPECT_EQ(DropLines(back).Count(), 52u);
  EXPECT_EQ(DropLines(back).Line(1), "COM0:");
}

TEST_F(DoorExitTest, RemoteDoorSysCallerIsSeenOffAndThePortReleased) {
  Install("DOOR.SYS", Fixture("DOOR.SYS"), "DOORSYS");
  ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
  ASSERT_TRUE(Port1OpenAtTheHardware());
  ASSERT_TRUE(WaitsForCts(com1)) << "the open turns CTS flow control on";
  com1.TakeOutput();
  CountWrites();

  EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);

  const std::string& sent = com1.Output();
  for (const char* part :
       {"Closing Door ", ". . . ", "Click!", "Returning you to TEST BBS", "Please wait "})
    EXPECT_NE(sent.find(part), std::string::npos) << part << " in " << sent;
  EXPECT_EQ(Screen(),
            "Closing Door . . . Click!\n"
            "Returning you to TEST BBS . . . Please wait . . .");
  EXPECT_EQ(Writes(), 1);
  EXPECT_EQ(DropLines(Installed()).Count(), 52u);
  EXPECT_TRUE(Port1AsFitted())
      << "the UART, IRQ 4 and its vector are put back as the BBS left them";
  EXPECT_EQ(uart1->Peek().ier, 0) << "the UART is put back as the BBS left it";
  EXPECT_TRUE(com1.dtr) << "the door does not hang up";
  // The settings of a closed port stay with it: opened again, it shows CTS flow turned off.
  int16_t err = 0;
  ComOpen(1, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  EXPECT_FALSE(WaitsForCts(com1)) << "CTS flow is turned off before the port is closed";
  ComClose(1, err);
}

TEST_F(DoorExitTest, PcboardCallerOnCom0NeverTouchesThePort) {
  Install("PCBOARD.SYS", WithBytes(Fixture("PCBOARD14.SYS"), 125, "0"), "PCB14");
  ASSERT_EQ(ExitCodeOf([] { ReadPcboard14("", ""); }), -1);
  ASSERT_EQ(door.comPortName, "COM0:");
  EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);
  EXPECT_FALSE(com1.activated);
  EXPECT_EQ(com1.Output(), "");
}

TEST_F(DoorExitTest, CallerLostDuringTheDotsStartsOverAsALocalCallerAndWritesOnce) {
  struct Case {
    const char* what;
    void (*lose)(pc::SimLine& line);
  };
  for (const Case& c : std::vector<Case>{
           {"carrier drops", [](pc::SimLine& line) { line.carrier = false; }},
           {"the door is sent a hang-up", [](pc::SimLine&) { raise(SIGHUP); }},
       }) {
    SCOPED_TRACE(c.what);
    ResetRun();
    pc::ResetSignals();
    pc::InstallSignalHandlers();
    Install("DOOR.SYS", Fixture("DOOR.SYS"), "DOORSYS");
    ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
    ASSERT_TRUE(Port1OpenAtTheHardware());
    com1.TakeOutput();
    CountWrites();
    AfterSeconds(1.5, [this, &c] { c.lose(com1); });

    EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);

    std::string screen = Screen();
    EXPECT_EQ(Count(screen, "Carrier Dropped..."), 1) << screen;
    EXPECT_EQ(Count(screen, "Closing Door"), 2) << screen;
    EXPECT_EQ(Count(screen, "Returning you to TEST BBS"), 1) << screen;
    EXPECT_LT(screen.find("Carrier Dropped..."), screen.find("Returning you to")) << screen;
    EXPECT_EQ(com1.Output().find("Returning"), std::string::npos)
        << "the second goodbye is for the local screen only";
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(DropLines(Installed()).Count(), 52u);
    EXPECT_EQ(door.baudRate, 1);
    EXPECT_TRUE(Port1OpenAtTheHardware()) << "a dead line is left to the BBS";
  }
}

TEST_F(DoorExitTest, EachWriterIsChosenByTheDropFileType) {
  struct Case {
    const char* type;
    const char* file;
    const char* name;
    size_t lines;  // 0: a binary record
  };
  for (const Case& c : std::vector<Case>{
           {"DOORSYS", "DOOR.SYS", "DOOR.SYS", 52},
           {"RBBS", "DORINFO1.DEF", "DORINFO1.DEF", 13},
           {"WILDCAT", "CALLINFO.BBS", "CALLINFO.BBS", 32},
           {"PCB14", "PCBOARD14.SYS", "PCBOARD.SYS", 0},
           {"PCB145", "PCBOARD14.SYS", "PCBOARD.SYS", 0},
           {"PCB121", "PCBOARD12.SYS", "PCBOARD.SYS", 0},
       }) {
    SCOPED_TRACE(c.type);
    ResetRun();
    MakeLocalCaller();
    door.endMinute = 12 * 60 + 30;
    door.creditedMinutes = 1;
    std::string in = Fixture(c.file);
    Install(c.name, in, c.type);
    EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);
    std::string out = Installed();
    if (c.lines) {
      EXPECT_EQ(DropLines(out).Count(), c.lines);
    } else {
      EXPECT_EQ(out.size(), in.size());
      EXPECT_NE(out, in);
    }
  }
}

TEST_F(DoorExitTest, WaitSecondsEndsAtMidnight) {
  struct Case {
    double at;
    float seconds;
    double endsAt;  // seconds since midnight, within a tick
  };
  for (const Case& c : std::vector<Case>{
           {86399, 1, 0},  // end becomes 0: the wait ends at midnight
           {86398, 5, 0},  // end becomes 3, but the wait ends at midnight
           {100, 2, 102},
           {100, -5, 100},  // nothing to wait for, not a wait until midnight
       }) {
    SCOPED_TRACE(c.at);
    SetTime(int(c.at / 3600), int(std::fmod(c.at, 3600) / 60), std::fmod(c.at, 60));
    WaitSeconds(c.seconds);
    EXPECT_NEAR(pc::ClockSeconds(), c.endsAt, 0.2);
  }
}

TEST_F(DoorExitTest, WaitSecondsSleepsOnceUntilItsEnd) {
  // From 12:00:00.4 two seconds end at 12:00:02, the whole second: one wake, 1.6 s on.
  SetTime(12, 0, 0.4);
  WakeLog log;
  int64_t start = int64_t(pc::CurrentClock().MonotonicMs());
  WaitSeconds(2);
  EXPECT_EQ(log.WakesAfter(start), (std::vector<int64_t>{1600}));
}

}  // namespace
