// The console on a Unix-domain socket: how the name is taken, who may attach, what a client
// sees and types, and the shell relayed through it.
#include "platform/console/console_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/sysop_shell.h"
#include "platform/devices/memory.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "tests/platform/platform_fixture.h"

namespace {

constexpr uid_t kNobody = 65534;
const std::string kHello = "VOXA-SYSOP 1 utf8 25 80\n";

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// What arrived on fd so far, without waiting.
std::string Take(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

int Bind(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// A socket bound and then left behind, as by a door that was killed.
void LeaveStaleSocket(const std::string& path) {
  ::close(Bind(path));
}

int Listen(const std::string& path) {
  int fd = Bind(path);
  EXPECT_EQ(::listen(fd, 1), 0);
  return fd;
}

class ConsoleSocketTest : public PlatformTest {
 protected:
  void TearDown() override {
    pc::ConsoleSocketClose();
    pc::ConsoleHeadless();
    PlatformTest::TearDown();
  }
  std::string Path() const { return dir_ / "voxa-node1.sock"; }
  void Open() {
    std::string error;
    ASSERT_TRUE(pc::ConsoleSocketOpen(Path(), error)) << error;
  }
  // Runs safe points until the condition holds (or a few seconds of real time passed).
  static bool PumpUntil(const std::function<bool()>& done, int seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pc::SafePoint();
    }
    return true;
  }
  int Attach() {
    int fd = Connect(Path());
    EXPECT_GE(fd, 0);
    Send(fd, kHello);
    EXPECT_TRUE(PumpUntil([] { return pc::ConsoleSocketAttached(); }));
    return fd;
  }
  // The line the door answers a turned-away client with, read as the door services it.
  static std::string Answer(int fd, int seconds = 5) {
    std::string got;
    PumpUntil(
        [&] {
          got += Take(fd);
          return got.find('\n') != std::string::npos;
        },
        seconds);
    return got;
  }
  TempDir dir_;
};

TEST_F(ConsoleSocketTest, SocketIsPrivateAndRemovedAtTheEnd) {
  Open();
  struct stat st {};
  ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_TRUE(pc::ConsoleSocketListening());
  std::string error;
  EXPECT_TRUE(pc::ConsoleSocketOpen(Path(), error)) << "opening it again changes nothing";

  pc::DosRunAtExit();
  EXPECT_NE(::lstat(Path().c_str(), &st), 0);
  EXPECT_FALSE(pc::ConsoleSocketListening());
}

TEST_F(ConsoleSocketTest, OnlyAStaleSocketOfOursIsTakenOver) {
  LeaveStaleSocket(Path());
  Open();
  pc::ConsoleSocketClose();

  int listener = -1;
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"a regular file", [this] { dir_.Write("voxa-node1.sock", "data"); }, "not a socket"},
      {"a link", [this] { ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), Path().c_str()), 0); },
       "not a socket"},
      {"a socket someone listens on", [&] { listener = Listen(Path()); }, "another door"},
  };
  for (const Case& c : cases) {
    c.make();
    struct stat before {
    }, after{};
    ASSERT_EQ(::lstat(Path().c_str(), &before), 0) << c.what;
    std::string error;
    EXPECT_FALSE(pc::ConsoleSocketOpen(Path(), error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    ASSERT_EQ(::lstat(Path().c_str(), &after), 0) << c.what << " was removed";
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    ::unlink(Path().c_str());
  }
  ::close(listener);
  EXPECT_EQ(::access((dir_ / "elsewhere").c_str(), F_OK), -1) << "the link was not followed";

  if (::geteuid() == 0) {
    LeaveStaleSocket(Path());
    ASSERT_EQ(::lchown(Path().c_str(), kNobody, kNobody), 0);
    std::string error;
    EXPECT_FALSE(pc::ConsoleSocketOpen(Path(), error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
  }
}

TEST_F(ConsoleSocketTest, ClientSeesTheScreenTypesAndDetaches) {
  Open();
  int fd = Connect(Path());
  ASSERT_GE(fd, 0);
  // Keys sent together with the hello are the console's, not part of the hello.
  Send(fd, kHello + "q");
  ASSERT_TRUE(PumpUntil([] { return pc::ConsoleSocketAttached(); }));
  EXPECT_TRUE(pc::ConsoleAttached());

  const char text[] = "LOCAL SCREEN";
  for (size_t i = 0; i < sizeof text - 1; ++i)
    pc::PokeByte(pc::kVideoSegColour, uint16_t(i * 2), uint8_t(text[i]));
  pc::NoteActivity();
  std::string screen;
  EXPECT_TRUE(PumpUntil([&] {
    screen += Take(fd);
    return screen.find(text) != std::string::npos;
  })) << screen;

  Send(fd, "\x1b[21~");  // F10 as a terminal sends it
  std::vector<uint16_t> keys;
  EXPECT_TRUE(PumpUntil([&] {
    while (pc::BiosKeyAvailable()) keys.push_back(pc::BiosReadKey());
    return keys.size() >= 2;
  }));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0] & 0xFF, 'q');
  EXPECT_EQ(keys[1], 0x4400);

  ::close(fd);
  EXPECT_TRUE(PumpUntil([] { return !pc::ConsoleSocketAttached(); }));
  EXPECT_FALSE(pc::ConsoleAttached());
  EXPECT_TRUE(pc::ConsoleSocketListening());

  // Anyone of ours may attach again later.
  int again = Attach();
  EXPECT_TRUE(pc::ConsoleAttached());
  ::close(again);
}

// A door busy with work that moves nothing for the pumps, never waiting: a client that knocks
// is still let in, at the socket's own looks while the door is busy.
TEST_F(ConsoleSocketTest, AClientKnockingWhileTheDoorIsBusyIsLetIn) {
  Open();
  uint64_t waits = pc::IdleWaits();
  for (int i = 0; i < 1000; ++i) {  // past the socket's first look
    pc::NoteMainLineNews();
    pc::SafePoint();
  }
  int fd = Connect(Path());
  ASSERT_GE(fd, 0);
  Send(fd, kHello);
  EXPECT_TRUE(PumpUntil([] {
    pc::NoteMainLineNews();
    return pc::ConsoleSocketAttached();
  }));
  EXPECT_EQ(pc::IdleWaits(), waits);
  ::close(fd);
}

TEST_F(ConsoleSocketTest, TurnedAwayClients) {
  Open();
  int bad = Connect(Path());
  Send(bad, "GET / HTTP/1.0\n");
  EXPECT_EQ(Answer(bad), "Refused: not a sysop console client\r\n");
  ::close(bad);
  EXPECT_FALSE(pc::ConsoleAttached());

  int first = Attach();
  int second = Connect(Path());
  Send(second, kHello);
  EXPECT_EQ(Answer(second), "Refused: another sysop is attached to this door\r\n");
  EXPECT_TRUE(pc::ConsoleSocketAttached()) << "the first client stays";
  ::close(second);
  ::close(first);
}

TEST_F(ConsoleSocketTest, ClientThatNeverFinishesItsHelloIsTurnedAway) {
  Open();
  int slow = Connect(Path());
  Send(slow, "VOXA-SYSOP 1 utf8");
  EXPECT_EQ(Answer(slow, 2 * pc::kConsoleHelloTimeoutMs / 1000),
            "Refused: no hello from the client\r\n");
  ::close(slow);
  int next = Attach();  // the door listens again
  ::close(next);
}

TEST_F(ConsoleSocketTest, AnotherUserIsRefusedEvenWhenTheModeWouldLetThemIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  Open();
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  // Exit codes: 0 refused by the door, 1 attached, 2 connect failed, 3 could not change user.
  auto tryAttach = [this] {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The other user may not pass the directories above the test's own (a TMPDIR of mode
      // 0700): the socket is named from inside its directory, which the test opened to them.
      std::string path = Path(), name = path.substr(path.rfind('/') + 1);
      if (::chdir(dir_.Path().c_str()) != 0) ::_exit(3);
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
      int fd = Connect(name);
      if (fd < 0) ::_exit(2);
      if (::write(fd, kHello.data(), kHello.size()) < 0) ::_exit(2);
      char buf[256] = {};
      pollfd p{fd, POLLIN, 0};
      ssize_t n = ::poll(&p, 1, 5000) > 0 ? ::read(fd, buf, sizeof buf - 1) : 0;
      ::_exit(n > 0 && std::strncmp(buf, pc::kConsoleRefused, 9) == 0 ? 0 : 1);
    }
    int status = 0;
    PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(tryAttach(), 2) << "mode 0600 keeps the other user out";
  ASSERT_EQ(::chmod(Path().c_str(), 0666), 0);
  EXPECT_EQ(tryAttach(), 0) << "the peer's credentials keep them out all the same";
  EXPECT_FALSE(pc::ConsoleSocketAttached());
}

TEST_F(ConsoleSocketTest, ShellRunsOnAPseudoTerminalThroughTheClient) {
  Open();
  EXPECT_EQ(pc::ConsoleSocketShell("/bin/sh"), -1) << "nobody attached";
  int fd = Attach();
  Take(fd);
  std::string seen;
  std::thread client([&] {
    Send(fd, "stty size; echo relay-$((6*7)); exit 3\r");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find("relay-42") == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) seen += Take(fd);
    }
  });
  int code = pc::ConsoleSocketShell("/bin/sh");
  client.join();
  EXPECT_EQ(code, 3);
  EXPECT_NE(seen.find("relay-42"), std::string::npos) << seen;
  EXPECT_NE(seen.find("25 80"), std::string::npos) << "the client's size: " << seen;
  EXPECT_TRUE(pc::ConsoleSocketAttached());
  // Painted afresh for the client once the shell is done; the client may already have read
  // the start of that repaint together with the shell's last output.
  size_t relayAt = seen.find("relay-42");
  std::string after = relayAt == std::string::npos ? std::string() : seen.substr(relayAt);
  EXPECT_TRUE(PumpUntil([&] {
    after += Take(fd);
    return after.find("\x1b[2J") != std::string::npos;
  }));
  ::close(fd);
}

TEST_F(ConsoleSocketTest, JobLeftInTheBackgroundDoesNotKeepTheDoorWaiting) {
  Open();
  int fd = Attach();
  Send(fd, "sleep 3 & exit 4\r");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pc::ConsoleSocketShell("/bin/sh"), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(pc::ConsoleSocketAttached());
  ::close(fd);
}

TEST_F(ConsoleSocketTest, ClientLeavingHangsTheShellUp) {
  Open();
  int fd = Attach();
  std::thread client([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
  });
  int code = pc::ConsoleSocketShell("/bin/sh");
  client.join();
  EXPECT_NE(code, -1);
  EXPECT_FALSE(pc::ConsoleSocketAttached());
  EXPECT_FALSE(pc::ConsoleAttached());
  EXPECT_TRUE(pc::ConsoleSocketListening());
}

}  // namespace
