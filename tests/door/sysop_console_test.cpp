// Where the sysop's console is offered when the caller holds standard input/output: on a
// socket beside the drop file, one per node.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "door/core/console_choice.h"
#include "door/core/door_state.h"
#include "platform/console/console.h"
#include "platform/console/console_socket.h"
#include "tests/support/door/door_fixture.h"
#include "tests/support/platform/pty.h"

namespace {

bool IsSocket(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class SysopConsoleTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ::unsetenv("VOXA_COM1");
    ::unsetenv("VOXA_CONSOLE_TTY");
    ::unsetenv("VOXA_CONSOLE_SOCKET");
    door.baudRate = 2400;
    door.comPort = 1;
    door.nodeNumber = 3;
    door.dropFilePath = Dir() + "/DOOR.SYS";
  }
  void TearDown() override {
    ::unsetenv("VOXA_CONSOLE_SOCKET");
    ::setenv("VOXA_CONSOLE_TTY", "none", 1);
    ChooseConsole();
    DoorFixture::TearDown();
  }
  // The choice with standard input/output on the caller's line (a pseudo-terminal).
  void ChooseWithCallerOnStdio() {
    test::Pty line;
    int savedIn = ::dup(STDIN_FILENO), savedOut = ::dup(STDOUT_FILENO);
    std::fflush(stdout);
    ::dup2(line.Slave(), STDIN_FILENO);
    ::dup2(line.Slave(), STDOUT_FILENO);
    ChooseConsole();
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedIn);
    ::close(savedOut);
  }
};

TEST_F(SysopConsoleTest, SocketBesideTheDropFileOnePerNode) {
  ChooseWithCallerOnStdio();
  std::string path = Dir() + "/voxa-node3.sock";
  EXPECT_TRUE(IsSocket(path));
  EXPECT_EQ(pc::ConsoleSocketPath(), path);
  EXPECT_FALSE(pc::ConsoleAttached()) << "headless until a client attaches";
  EXPECT_FALSE(SysopShellAvailable());
  EXPECT_EQ(RunSysopShell(), -1);

  // Turning the console off closes the socket and removes its name.
  ::setenv("VOXA_CONSOLE_TTY", "none", 1);
  ChooseConsole();
  EXPECT_FALSE(IsSocket(path));
  EXPECT_FALSE(pc::ConsoleSocketListening());
}

TEST_F(SysopConsoleTest, SocketNamedOrTurnedOffByConfiguration) {
  std::string named = Dir() + "/sysop.sock";
  ::setenv("VOXA_CONSOLE_SOCKET", named.c_str(), 1);
  ChooseWithCallerOnStdio();
  EXPECT_TRUE(IsSocket(named));

  ::setenv("VOXA_CONSOLE_SOCKET", "none", 1);
  ChooseWithCallerOnStdio();
  EXPECT_FALSE(pc::ConsoleSocketListening());
  EXPECT_FALSE(IsSocket(named));
  EXPECT_FALSE(IsSocket(Dir() + "/voxa-node3.sock"));
}

TEST_F(SysopConsoleTest, NameTakenByAFileLeavesTheDoorHeadless) {
  WriteFile("voxa-node3.sock", "not ours to remove");
  testing::internal::CaptureStderr();
  ChooseWithCallerOnStdio();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("voxa-node3.sock"), std::string::npos) << said;
  EXPECT_NE(said.find("not a socket"), std::string::npos) << said;
  EXPECT_FALSE(pc::ConsoleSocketListening());
  EXPECT_FALSE(pc::ConsoleAttached());
}

// A door of the same node that its host never ended still listens on the name: this door
// says so and offers its console under a name with its process id.
TEST_F(SysopConsoleTest, NameHeldByALiveDoorGetsANameWithTheProcessId) {
  std::string held = Dir() + "/voxa-node3.sock";
  int orphan = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", held.c_str());
  ASSERT_EQ(::bind(orphan, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(orphan, 4), 0);

  std::string log = Dir() + "/held.log";
  ::setenv("VOXA_LOG", log.c_str(), 1);
  testing::internal::CaptureStderr();
  ChooseWithCallerOnStdio();
  std::string said = testing::internal::GetCapturedStderr();
  ::unsetenv("VOXA_LOG");
  std::string own = Dir() + "/voxa-node3-" + std::to_string(::getpid()) + ".sock";
  std::ifstream logFile(log);
  std::string logged((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("note: "), std::string::npos) << logged;
  EXPECT_NE(logged.find(own), std::string::npos) << logged;
  EXPECT_EQ(pc::ConsoleSocketPath(), own);
  EXPECT_TRUE(IsSocket(own));
  EXPECT_NE(said.find("another door is offering its console there"), std::string::npos) << said;
  EXPECT_NE(said.find(own), std::string::npos) << said;
  EXPECT_TRUE(IsSocket(held)) << "the other door's name is left alone";
  ::close(orphan);
}

}  // namespace
