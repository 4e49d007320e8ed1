// Which terminal start-up gives the console, with pseudo-terminals standing in for the door's
// own terminal and for one named by configuration.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "door/core/console_choice.h"
#include "door/core/door_state.h"
#include "platform/console/console.h"
#include "tests/door/input_fixture.h"
#include "tests/support/door/door_fixture.h"
#include "tests/support/platform/pty.h"

namespace {

// Runs body with standard input and output on fd; the console is headless again afterwards.
void WithStdioOn(int fd, const std::function<void()>& body) {
  int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  fflush(stdout);
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
  body();
  pc::ConsoleHeadless();
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
}

class ConsoleChoiceTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    unsetenv("VOXA_COM1");
    unsetenv("VOXA_CONSOLE_TTY");
  }
  void TearDown() override {
    pc::ConsoleHeadless();
    DoorFixture::TearDown();
  }

  // Runs the choice with standard input and output on `fd`, and tells whether it attached.
  static bool ChooseWithStdioOn(int fd, test::Pty* drain) {
    bool attached = false;
    WithStdioOn(fd, [&] {
      ChooseConsole();
      attached = pc::ConsoleAttached();
    });
    if (drain) drain->Drain(10);
    return attached;
  }

  static void Remote() {
    door.baudRate = 2400;
    door.comPort = 1;
  }
  // The sysop at this terminal, by the LOCAL switch.
  static void Local() {
    door.baudRate = 1;
    door.comPort = 0;
    door.localSwitch = true;
  }
};

TEST_F(ConsoleChoiceTest, LocalCallerGetsTheDoorsOwnTerminal) {
  test::Pty own;
  Local();
  EXPECT_TRUE(ChooseWithStdioOn(own.Slave(), &own));
}

TEST_F(ConsoleChoiceTest, LocalCallerWithoutTheLocalSwitchNeverGetsTheTerminal) {
  test::Pty callersLine;
  Local();
  door.localSwitch = false;
  EXPECT_FALSE(ChooseWithStdioOn(callersLine.Slave(), &callersLine));
}

TEST_F(ConsoleChoiceTest, CallerOnStandardIoKeepsTheConsoleHeadless) {
  test::Pty callersLine;
  Remote();
  EXPECT_FALSE(ChooseWithStdioOn(callersLine.Slave(), &callersLine));
}

TEST_F(ConsoleChoiceTest, CallerOnAnotherLineLeavesStandardIoToTheSysop) {
  test::Pty own;
  setenv("VOXA_COM1", "/dev/ttyS0", 1);
  Remote();
  EXPECT_TRUE(ChooseWithStdioOn(own.Slave(), &own));
}

TEST_F(ConsoleChoiceTest, NoTerminalOnStandardIoMeansHeadless) {
  int devnull = open("/dev/null", O_RDWR);
  ASSERT_GE(devnull, 0);
  Local();
  EXPECT_FALSE(ChooseWithStdioOn(devnull, nullptr));
  close(devnull);
}

TEST_F(ConsoleChoiceTest, NamedTerminalServesTheSysopBesideARemoteCaller) {
  test::Pty sysop;
  setenv("VOXA_CONSOLE_TTY", ttyname(sysop.Slave()), 1);
  Remote();
  ChooseConsole();
  EXPECT_TRUE(pc::ConsoleAttached());
  pc::ConsoleHeadless();
  sysop.Drain(10);
}

TEST_F(ConsoleChoiceTest, NoneOrAMissingNamedTerminalStaysHeadless) {
  test::Pty own;
  Remote();
  setenv("VOXA_CONSOLE_TTY", "none", 1);
  EXPECT_FALSE(ChooseWithStdioOn(own.Slave(), &own));
  setenv("VOXA_CONSOLE_TTY", (Dir() + "/no-such-tty").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ChooseWithStdioOn(own.Slave(), &own));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no-such-tty"), std::string::npos);
}

// "DOOR.CFG LOCAL" at the sysop's terminal: the login questions are on the console and the
// answers come from its keyboard, so the console must be there before the login runs.
class LocalLoginConsoleTest : public InputFixture {};

TEST_F(LocalLoginConsoleTest, SysopAnswersTheLocalLoginAtTheConsole) {
  test::Pty own;
  unsetenv("VOXA_CONSOLE_TTY");
  WriteDoorConfig("DOOR.CFG", "/bbs/PCBOARD.SYS");
  SetCommandLine("DOOR.CFG LOCAL");
  When([] { return pc::ConsoleAttached() && Shows("Please enter your full complete name"); },
       [&] { own.Type("jane caller\r"); });
  When([] { return Shows("Do you want ANSI graphics"); }, [&] { own.Type("y\r"); });
  int code = 0;
  bool attached = false;
  WithStdioOn(own.Slave(), [&] {
    code = RunStartup();
    attached = pc::ConsoleAttached();
  });
  own.Drain(10);
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(attached);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(door.userName, "JANE CALLER");
  EXPECT_EQ(door.graphicsMode, 1);
}

}  // namespace
