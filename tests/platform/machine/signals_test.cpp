#include "platform/machine/signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/machine/interrupts.h"
#include "tests/platform/platform_fixture.h"
#include "tests/support/platform/pty.h"

namespace {

class SignalsTest : public PlatformTest {};

// Every signal a supervisor sends to end a process, not only the hang-up ones.
TEST_F(SignalsTest, HangupSignalsOnlyRaiseTheFlag) {
  pc::InstallSignalHandlers();
  EXPECT_FALSE(pc::HangupRequested());
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    pc::ResetSignals();
    raise(sig);
    EXPECT_TRUE(pc::HangupRequested()) << sig;  // still running: the door leaves by itself
    EXPECT_EQ(pc::HangupSignal(), sig);
  }
  raise(SIGPIPE);  // ignored: writes to a closed line fail instead
  pc::ResetSignals();
  EXPECT_FALSE(pc::HangupRequested());
}

// A hang-up during a wait is news: the manual clock holds for the idle wait that sees it,
// and moves again at the next one.
TEST_F(SignalsTest, ASignalHoldsTheManualClockForOneIdleWait) {
  pc::InstallSignalHandlers();
  while (pc::IdleWaits() == 0) pc::SafePoint();  // the first idle check takes in the screen
  for (int round = 0; round < 2; ++round) {
    const uint64_t waits = pc::IdleWaits(), before = clock_->MonotonicMs();
    raise(SIGHUP);
    while (pc::IdleWaits() == waits) pc::SafePoint();
    EXPECT_EQ(clock_->MonotonicMs(), before) << round;
    while (pc::IdleWaits() == waits + 1) pc::SafePoint();
    EXPECT_GT(clock_->MonotonicMs(), before) << round;
  }
  pc::ResetSignals();
}

TEST_F(SignalsTest, ADoorThatNeverLeavesIsEndedOnTheThirdSignalWithItsTerminalBack) {
  test::Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pc::InstallSignalHandlers();
    pc::ConsoleAttach(pty.Slave(), pty.Slave(), pc::ConsoleCharset::Utf8);
    for (int i = 0; i < 3; ++i) raise(SIGTERM);
    _exit(0);  // not reached when the third signal ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_NE(pty.Drain(30).find("\x1b[?1049l"), std::string::npos);
}

}  // namespace
