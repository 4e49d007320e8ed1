// The sysop watches a remote caller through voxasysop: the caller on the door's standard
// input/output, the sysop's client on a pseudo-terminal of its own, both screens read from
// real terminal emulators. The sysop chats with the caller, detaches and comes back, and a
// second user is turned away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/installation.h"
#include "tests/support/platform/vterm_screen.h"

namespace {

constexpr uid_t kNobody = 65534;
const char kPause[] = "Press [ANY KEY] to continue:";
const char kMenu[] = "Choose an Option";
const char kF10[] = "\x1b[21~";

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// voxasysop on a pseudo-terminal, its screen in a terminal emulator.
class SysopTerminal {
 public:
  explicit SysopTerminal(const std::string& socket) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("pty");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      ::close(master_);
      ::setenv("VOXA_CONSOLE_CHARSET", "utf8", 1);
      ExecProgram("voxasysop", {socket});
      ::_exit(127);
    }
    ::close(slave);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~SysopTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  void Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0) {
      std::string bytes(buf, size_t(n));
      all_ += bytes;
      screen_.Feed(bytes);
    }
  }
  void Type(const std::string& bytes) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    ASSERT_EQ(n, ssize_t(bytes.size()));
  }
  std::string Text() const {
    std::string text;
    for (int r = 0; r < screen_.Rows(); ++r) text += screen_.RowTrimmed(r) + "\n";
    return text;
  }
  bool Shows(const std::string& text) const { return Text().find(text) != std::string::npos; }
  const test::VtermScreen& Screen() const { return screen_; }
  const std::string& All() const { return all_; }
  // The client's exit code, -1 while it runs.
  int Exited() {
    int status = 0;
    if (!exited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exited_ ? code_ : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
  test::VtermScreen screen_;
  std::string all_;
};

// voxasysop started without a terminal, as another user or (asUser -1) as this one; its exit
// code and what it said. Another user may not reach the build tree or the directories above
// the socket (a checkout under /root, a TMPDIR of mode 0700): that user runs a copy of the
// client beside the socket and names both from inside the socket's directory, which the test
// opens to them.
int AttachAs(uid_t asUser, const std::string& socket, std::string& said) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  std::string client = ProgramPath("voxasysop"), socketName = socket;
  std::string dir, copy;
  if (asUser != uid_t(-1)) {
    dir = socket.substr(0, socket.rfind('/'));
    socketName = socket.substr(socket.rfind('/') + 1);
    copy = dir + "/voxasysop-for-another-user";
    std::error_code ec;
    std::filesystem::copy_file(client, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || ::chmod(copy.c_str(), 0755) != 0) return -1;
    client = "./voxasysop-for-another-user";
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(125);
    if (asUser != uid_t(-1) && (::setgid(asUser) != 0 || ::setuid(asUser) != 0)) ::_exit(126);
    ExecProgramFile(client, {socketName});
    ::_exit(127);
  }
  ::close(out[1]);
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) said.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!copy.empty()) ::unlink(copy.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SysopAttached : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_ = door_.Dir() + "/console.sock";
    door_.SetEnv("VOXA_CONSOLE_SOCKET", socket_);
    door_.SetEnv("SHELL", "/bin/sh");
    door_.SetEnv("PS1", "sysop-shell$ ");
    door_.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
    door_.UseDropFile("DOOR.SYS");
    door_.Start({"DOOR.CFG"});
  }
  // Services both terminals until done() holds; false after the timeout.
  bool Until(const std::function<bool()>& done, double seconds = 10) {
    double end = Now() + seconds;
    while (!done()) {
      if (Now() > end) return false;
      door_.WaitForText("\x01", 0.02);  // pumps the caller's side for a moment
      if (sysop_) sysop_->Pump(10);
    }
    return true;
  }
  bool CallerShows(const std::string& text) {
    return door_.ScreenText().find(text) != std::string::npos;
  }
  void Attach() {
    sysop_ = std::make_unique<SysopTerminal>(socket_);
    ASSERT_TRUE(Until([&] { return sysop_->Shows(kMenu) && sysop_->Shows("JANE CALLER"); }))
        << sysop_->Text() << sysop_->All();
  }
  std::string Where() { return "caller:\n" + door_.ScreenText() + "sysop:\n" + sysop_->Text(); }

  DoorRunner door_;
  std::string socket_;
  std::unique_ptr<SysopTerminal> sysop_;
};

TEST_F(SysopAttached, SysopChatsWithTheCallerThroughTheClient) {
  ASSERT_TRUE(door_.WaitForText(kPause)) << door_.ScreenText() << door_.ErrorOutput();
  door_.Type(" ");
  ASSERT_TRUE(door_.WaitForText(kMenu)) << door_.ScreenText();
  struct stat st {};
  ASSERT_EQ(::lstat(socket_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Attach();
  sysop_->Type(kF10);
  ASSERT_TRUE(Until([&] { return CallerShows("Sysop started chat at"); })) << Where();
  ASSERT_TRUE(Until([&] { return CallerShows(". This is "); })) << Where();
  door_.Type("hello sysop");
  ASSERT_TRUE(Until([&] { return sysop_->Shows("hello sysop"); })) << Where();
  door_.Type("\r");
  // The sysop answers on the next line, once the caller's line end has come through.
  ASSERT_TRUE(Until([&] {
    int row = 0, col = 0;
    sysop_->Screen().Cursor(row, col);
    return col == 0 && row > 0 &&
           sysop_->Screen().Row(row - 1).find("hello sysop") != std::string::npos;
  })) << Where();
  sysop_->Type("hi jane");
  ASSERT_TRUE(Until([&] { return CallerShows("hi jane"); })) << Where();
  sysop_->Type("\x1b");
  ASSERT_TRUE(Until([&] {
    return CallerShows("Sysop ended chat at") && sysop_->Shows("Sysop ended chat at");
  })) << Where();

  // Both terminals show the whole chat, each side in its colour.
  for (const char* text : {"Sysop started chat at", "hello sysop\nhi jane\n", kMenu}) {
    EXPECT_TRUE(CallerShows(text)) << text << "\n" << Where();
    EXPECT_TRUE(sysop_->Shows(text)) << text << "\n" << Where();
  }
  auto colour = [](const test::VtermScreen& screen, const std::string& text) {
    for (int r = 0; r < screen.Rows(); ++r) {
      size_t at = screen.Row(r).find(text);
      if (at != std::string::npos) return screen.Cell(r, int(at)).fg;
    }
    return -2;
  };
  EXPECT_EQ(colour(sysop_->Screen(), "hello sysop"), 14) << "light cyan on the sysop's screen";
  EXPECT_EQ(colour(sysop_->Screen(), "hi jane"), 10) << "light green on the sysop's screen";

  // Ctrl-] detaches; the caller goes on alone, and the sysop can come back.
  sysop_->Type("\x1d");
  ASSERT_TRUE(Until([&] { return sysop_->Exited() >= 0; }));
  EXPECT_EQ(sysop_->Exited(), 0);
  door_.Type("2\r");
  ASSERT_TRUE(door_.WaitForText(kPause)) << door_.ScreenText();
  door_.Type("x");
  ASSERT_TRUE(door_.WaitForSent(kMenu, 3)) << door_.ScreenText();
  Attach();
  // An Alt key through the client: Alt-N flags the sysop as next, shown before the clock.
  sysop_->Type("\x1bn");
  ASSERT_TRUE(Until([&] {
    std::string row = sysop_->Screen().RowTrimmed(24);
    return std::regex_search(row, std::regex("[0-9]{2}:[0-9]{2}N[0-9]{2}:[0-9]{2}$"));
  })) << Where();

  // A second client while one is attached is told why, and the first stays.
  std::string second;
  EXPECT_EQ(AttachAs(uid_t(-1), socket_, second), 3) << second;
  EXPECT_NE(second.find("voxasysop: Refused: another sysop is attached to node "),
            std::string::npos)
      << second;
  EXPECT_TRUE(sysop_->Exited() < 0);

  if (::geteuid() == 0) {
    // A second user: first kept out by the file mode, then by the credential check.
    ASSERT_EQ(::chmod(door_.Dir().c_str(), 0755), 0);
    std::string said;
    EXPECT_EQ(AttachAs(kNobody, socket_, said), 1) << said;
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
    said.clear();
    EXPECT_EQ(AttachAs(kNobody, socket_, said), 3) << said;
    EXPECT_NE(said.find("Refused: only the door's own user or root"), std::string::npos) << said;
    EXPECT_TRUE(sysop_->Exited() < 0) << "the sysop's own client stays attached";
  }

  door_.Type("3\r");
  EXPECT_EQ(door_.WaitForExit(), 0) << door_.ErrorOutput();
  EXPECT_TRUE(Until([&] { return sysop_->Exited() >= 0; }));
  EXPECT_NE(::lstat(socket_.c_str(), &st), 0) << "the socket is removed at exit";
}

TEST_F(SysopAttached, ShellKeyRunsTheSysopsShellThroughTheClient) {
  ASSERT_TRUE(door_.WaitForText(kPause)) << door_.ScreenText() << door_.ErrorOutput();
  door_.Type(" ");
  ASSERT_TRUE(door_.WaitForText(kMenu));
  Attach();
  sysop_->Type("\x1b[15~");  // F5
  ASSERT_TRUE(Until([&] { return CallerShows("Sysop has exited to DOS, please wait..."); }))
      << Where();
  std::string saved = door_.Dir() + "/LW40-1.BSV";
  struct stat st {};
  ASSERT_TRUE(Until([&] { return ::lstat(saved.c_str(), &st) == 0; }));
  EXPECT_EQ(st.st_size, 4007);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(Until([&] { return sysop_->Shows("sysop-shell$"); })) << Where();
  sysop_->Type("echo shell-$((40+2))\r");
  ASSERT_TRUE(Until([&] { return sysop_->Shows("shell-42"); })) << Where();
  EXPECT_FALSE(CallerShows("shell-42")) << "the caller only waits";
  sysop_->Type("exit\r");
  ASSERT_TRUE(Until([&] {
    return CallerShows("Thank you for waiting!") && sysop_->Shows("Thank you for waiting!");
  })) << Where();
  EXPECT_TRUE(sysop_->Shows(kMenu)) << "the local screen is back: " << Where();
  EXPECT_FALSE(sysop_->Shows("shell-42")) << Where();
  EXPECT_NE(::lstat(saved.c_str(), &st), 0) << "the screen-save file is gone";

  door_.Type("3\r");
  EXPECT_EQ(door_.WaitForExit(), 0) << door_.ErrorOutput();
}

TEST_F(SysopAttached, DoorRunsHeadlessWithNobodyAttached) {
  ASSERT_TRUE(door_.WaitForText(kPause)) << door_.ScreenText() << door_.ErrorOutput();
  door_.Type(" ");
  ASSERT_TRUE(door_.WaitForText(kMenu));
  door_.Type("3\r");
  EXPECT_EQ(door_.WaitForExit(), 0) << door_.ErrorOutput();
  // Nothing of the sysop's screen reached the caller's line.
  EXPECT_EQ(door_.Received().find("\x1b[?1049h"), std::string::npos);
  struct stat st {};
  EXPECT_NE(::lstat(socket_.c_str(), &st), 0);
}

// Another user listens at the socket name first, in a directory everyone may write to: the
// sysop's client sends it nothing, neither the hello nor a key.
TEST(SysopImpostor, ClientRefusesAListenerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play a second user";
  for (bool impostorOwnsTheFile : {true, false}) {
    SCOPED_TRACE(impostorOwnsTheFile ? "the socket file is the impostor's"
                                     : "the file is root's, the listener is not");
    char dirTemplate[] = "/tmp/voxa_impostor_XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    std::string socket = dir + "/voxa-node1.sock";
    int ready[2], got[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(got), 0);
    pid_t impostor = ::fork();
    if (impostor == 0) {
      ::close(ready[0]);
      ::close(got[0]);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, socket.c_str());
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      auto becomeNobody = [] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
      };
      if (impostorOwnsTheFile) becomeNobody();
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(125);
      ::chmod(socket.c_str(), 0777);
      // The peer's credentials are the listener's when it called listen().
      if (!impostorOwnsTheFile) becomeNobody();
      if (::listen(fd, 1) != 0) ::_exit(124);
      ssize_t ignored = ::write(ready[1], "r", 1);
      int client = ::accept(fd, nullptr, nullptr);
      char buf[256];
      ssize_t n;
      size_t total = 0;
      while (client >= 0 && (n = ::read(client, buf, sizeof buf)) > 0) total += size_t(n);
      std::string count = std::to_string(total);
      ignored = ::write(got[1], count.data(), count.size());
      (void)ignored;
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(got[1]);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    std::string said;
    EXPECT_EQ(AttachAs(uid_t(-1), socket, said), 4);
    EXPECT_NE(said.find(impostorOwnsTheFile ? "belongs to user 65534" : "runs as user 65534"),
              std::string::npos)
        << said;
    // Refused at the file, the client never connected; refused at the peer, it hung up at
    // once, and the impostor reports how many bytes it was sent.
    if (impostorOwnsTheFile) ::kill(impostor, SIGTERM);
    std::string received;
    char buf[32];
    ssize_t n;
    while ((n = ::read(got[0], buf, sizeof buf)) > 0) received.append(buf, size_t(n));
    ::waitpid(impostor, nullptr, 0);
    EXPECT_EQ(received, impostorOwnsTheFile ? "" : "0");
    ::close(ready[0]);
    ::close(got[0]);
    ::unlink(socket.c_str());
    ::rmdir(dir.c_str());
  }
}

}  // namespace
