// A caller on standard input/output for real: a child process runs the driver on port 1 with
// a socket pair or a pseudo-terminal as its standard input and output, as a BBS starts a
// native door, and the test is the caller at the other end.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "drivers/serial/com.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/world.h"
#include "tests/support/platform/pty.h"

namespace {

constexpr int kCarrierLost = 42;
constexpr size_t kFloodBytes = 200000;

char Pattern(size_t i) {
  return char('a' + i % 23);
}

// The door side: sends "R" when its port is open, then echoes what it receives; 'F' floods the
// caller; 'Q' leaves in order.
[[noreturn]] void RunDoorSide(int in, int out) {
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  unsetenv("VOXA_COM1");
  pc::ResetWorld();
  pc::UseSystemClock();
  int16_t err = 0;
  ComOpen(1, -1152, 0, 1, 8, err);
  if (err != 0) _exit(10);
  ComCtsFlowOn(1, err);
  // The open drains whatever waits on the line, so the caller types only after this.
  ComSend(1, "R", err);
  for (;;) {
    int16_t dcd, ri, dsr, cts, d1, d2, d3, d4;
    ComModemBits(1, dcd, ri, dsr, cts, d1, d2, d3, d4, err);
    if (dcd == 0) {
      pc::DosRunAtExit();
      _exit(kCarrierLost);
    }
    std::string in = ComRead(1, 100, err);
    for (char c : in) {
      if (c == 'Q') {
        ComClose(1, err);
        pc::DosRunAtExit();
        _exit(0);
      }
      if (c != 'F') {
        ComSend(1, std::string(1, c), err);
        continue;
      }
      size_t at = 0;
      while (at < kFloodBytes) {
        std::string piece;
        for (size_t i = at; i < kFloodBytes && piece.size() < 1000; ++i) piece += Pattern(i);
        ComSend(1, piece, err);
        if (err == 0) {
          at += piece.size();
          continue;
        }
        ComModemBits(1, dcd, ri, dsr, cts, d1, d2, d3, d4, err);
        if (dcd == 0) _exit(kCarrierLost);
      }
    }
  }
}

// Reads until `want` bytes came or nothing arrives for quietMs.
std::string ReadFor(int fd, size_t want, int quietMs = 2000) {
  std::string got;
  char buf[65536];
  while (got.size() < want) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (poll(&p, 1, quietMs) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

// The child's exit code, or -1 when it is still running after the time.
int WaitExit(pid_t pid, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The door side in a child on one end of a socket pair; the caller keeps the other end.
void StartDoorOnSocket(pid_t& pid, int& caller) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(sv[0]);
    RunDoorSide(sv[1], sv[1]);
  }
  close(sv[1]);
  caller = sv[0];
}

TEST(StdioLine, CallerOnASocketGetsEveryByteAndClosingDropsCarrier) {
  pid_t pid = 0;
  int caller = -1;
  ASSERT_NO_FATAL_FAILURE(StartDoorOnSocket(pid, caller));
  ASSERT_EQ(ReadFor(caller, 1), "R");
  ASSERT_EQ(write(caller, "hello\xff\x00", 7), 7);
  EXPECT_EQ(ReadFor(caller, 7), std::string("hello\xff\x00", 7));

  // The caller stops reading while the door floods: output is held, not lost.
  ASSERT_EQ(write(caller, "F", 1), 1);
  usleep(500000);
  std::string flood = ReadFor(caller, kFloodBytes);
  ASSERT_EQ(flood.size(), kFloodBytes);
  size_t wrong = 0;
  for (size_t i = 0; i < flood.size(); ++i) wrong += flood[i] != Pattern(i);
  EXPECT_EQ(wrong, 0u);

  close(caller);
  EXPECT_EQ(WaitExit(pid, 5000), kCarrierLost);
}

TEST(StdioLine, CallerOnAPipePairLosesCarrierAtEndOfInput) {
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(pipe(toDoor), 0);
  ASSERT_EQ(pipe(fromDoor), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(toDoor[1]);
    close(fromDoor[0]);
    RunDoorSide(toDoor[0], fromDoor[1]);
  }
  close(toDoor[0]);
  close(fromDoor[1]);
  ASSERT_EQ(ReadFor(fromDoor[0], 1), "R");
  ASSERT_EQ(write(toDoor[1], "pipe", 4), 4);
  EXPECT_EQ(ReadFor(fromDoor[0], 4), "pipe");
  close(toDoor[1]);
  EXPECT_EQ(WaitExit(pid, 5000), kCarrierLost);
  close(fromDoor[0]);
}

TEST(StdioLine, TerminalIsRawWhileTheDoorRunsAndRestoredAfter) {
  test::Pty pty;
  struct termios before;
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) RunDoorSide(pty.Slave(), pty.Slave());
  ASSERT_EQ(ReadFor(pty.Master(), 1), "R");
  // Ctrl-C, CR and an 8-bit byte arrive as they are: no signal, no translation, no echo by
  // the terminal itself (only the door's echo comes back).
  ASSERT_EQ(write(pty.Master(), "\x03\r\xe9", 3), 3);
  EXPECT_EQ(ReadFor(pty.Master(), 3), "\x03\r\xe9");
  struct termios during;
  ASSERT_EQ(tcgetattr(pty.Slave(), &during), 0);
  EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG));
  ASSERT_EQ(write(pty.Master(), "Q", 1), 1);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  struct termios after;
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(StdioLine, HangupSignalDropsCarrier) {
  pid_t pid = 0;
  int caller = -1;
  ASSERT_NO_FATAL_FAILURE(StartDoorOnSocket(pid, caller));
  ASSERT_EQ(ReadFor(caller, 1), "R");  // the line is up and the handlers are in
  kill(pid, SIGHUP);
  EXPECT_EQ(WaitExit(pid, 5000), kCarrierLost);
  close(caller);
}

}  // namespace
