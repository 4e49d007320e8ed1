// The door under a modern BBS host: a DOOR32.SYS caller on a TCP socket that the door
// inherits, reached through Debian's telnet client in a pseudo-terminal; and a caller whose
// terminal speaks UTF-8. What the caller sees is read from a real terminal emulator.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/installation.h"
#include "tests/support/platform/loopback.h"
#include "tests/support/platform/vterm_screen.h"

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";
const char kMenu[] = "Choose an Option";
const char kAdOptions[] = "J)oin Voxa900, H)elp, M)ark/unmark, ";
const char kEndOptions[] = "[M)ainMenu]";
const std::string kBoxTop = " \u250c" + [] {
  std::string rule;
  for (int i = 0; i < 76; ++i) rule += "\u2500";
  return rule;
}() + "\u2510";

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string EnvDir(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// DOOR32.SYS as a host writes it: comm type, handle, then a caller with `minutes` left.
std::string Door32(const std::string& commType, const std::string& handle, int minutes = 45) {
  return commType + "\r\n" + handle +
         "\r\n38400\r\nHarbor Lights BBS\r\n7\r\nJane Caller\r\njanec\r\n20\r\n" +
         std::to_string(minutes) + "\r\n1\r\n1\r\n";
}

// A caller dialled in with the telnet client: the client runs in a pseudo-terminal whose
// output is the caller's screen (a BBS terminal: code page 437, form feed clears); the door
// is started with the accepted connection as an inherited descriptor named in DOOR32.SYS.
class TelnetCall {
 public:
  TelnetCall() = default;
  ~TelnetCall() {
    Stop(door_);
    Stop(client_);
    if (master_ >= 0) close(master_);
    if (listener_ >= 0) close(listener_);
  }

  DoorRunner& Install() { return install_; }

  // Dials in and starts the door; false (with the reason in error) when either fails.
  bool Start(int minutes, std::string& error) {
    uint16_t listening = 0;
    listener_ = test::LoopbackListener(listening);
    if (listener_ < 0) {
      error = "no listening socket";
      return false;
    }
    std::string port = std::to_string(listening);

    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    client_ = forkpty(&master_, nullptr, nullptr, &size);
    if (client_ < 0) {
      error = "forkpty failed";
      return false;
    }
    if (client_ == 0) {
      setenv("TERM", "ansi", 1);
      execlp("telnet", "telnet", "-c", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) {
      error = "the telnet client did not connect: " + received_;
      return false;
    }
    int caller = accept(listener_, nullptr, nullptr);  // inherited: no close-on-exec
    if (caller < 0) {
      error = "accept failed";
      return false;
    }
    install_.WriteFile("DOOR32.SYS", Door32("2", std::to_string(caller), minutes) + "\r\n");
    install_.UseDropFile("DOOR32.SYS");
    std::string errPath = install_.Dir() + "/stderr.txt";
    door_ = fork();
    if (door_ == 0) {
      // A host's native door: no terminal, the caller only on the socket.
      setsid();
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      if (chdir(install_.Dir().c_str()) != 0) _exit(126);
      ExecProgram("voxa", {"DOOR.CFG"});
      _exit(127);
    }
    close(caller);  // the door holds the connection now
    return door_ > 0;
  }

  void Type(const std::string& bytes) {
    size_t done = 0;
    double deadline = Now() + 5;
    while (done < bytes.size() && Now() < deadline) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += size_t(n);
      else
        Pump(10);
    }
  }

  // Reads until the caller's client has shown text `times` times in all.
  bool WaitForSent(const std::string& text, int times, double timeoutSeconds = 10) {
    double deadline = Now() + timeoutSeconds;
    while (Count(text) < times) {
      if (Now() > deadline || !Pump(20)) return Count(text) >= times;
    }
    return true;
  }
  // Reads until the door has sent nothing for `seconds`: the ad screen throws away keys
  // typed while it draws, as a caller's typeahead.
  void WaitForQuiet(double seconds = 0.25) {
    double deadline = Now() + 5;
    size_t seen = received_.size();
    double quietSince = Now();
    while (Now() < deadline && Now() - quietSince < seconds) {
      if (!Pump(20)) return;
      if (received_.size() != seen) seen = received_.size(), quietSince = Now();
    }
  }
  // Waits for the next showing of text.
  bool Expect(const std::string& text) {
    int& seen = shown_[text];
    return WaitForSent(text, ++seen);
  }

  // The door's exit code, or -1 when it did not end within the time.
  int WaitForDoorExit(double timeoutSeconds) {
    double deadline = Now() + timeoutSeconds;
    while (Now() < deadline) {
      Pump(20);
      int status = 0;
      if (waitpid(door_, &status, WNOHANG) == door_) {
        door_ = -1;
        double drain = Now() + 1;
        while (Now() < drain && Pump(20)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  // The caller's screen as it stands.
  std::string Screen() const {
    test::VtermScreen screen;
    std::string bytes = received_;
    for (size_t at = bytes.find('\f'); at != std::string::npos; at = bytes.find('\f', at))
      bytes.replace(at, 1, "\x1b[H\x1b[2J");
    screen.Feed(pc::Cp437ToUtf8(bytes));
    return screen.Dump();
  }
  const std::string& Received() const { return received_; }
  std::string Errors() const { return install_.ErrorOutput(); }

 private:
  bool Pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      received_.append(buf, size_t(n));
      return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
  // Times text was received, colour and cursor sequences left out.
  int Count(const std::string& text) const {
    std::string plain;
    for (size_t i = 0; i < received_.size(); ++i) {
      if (received_[i] != '\x1b') {
        plain += received_[i];
        continue;
      }
      if (i + 1 < received_.size() && received_[i + 1] == '[') {
        i += 2;
        while (i < received_.size() && !(received_[i] >= 0x40 && received_[i] <= 0x7e)) ++i;
      } else {
        ++i;
      }
    }
    int count = 0;
    for (size_t at = plain.find(text); at != std::string::npos; at = plain.find(text, at + 1))
      ++count;
    return count;
  }
  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  DoorRunner install_;
  int listener_ = -1, master_ = -1;
  pid_t client_ = -1, door_ = -1;
  std::string received_;
  std::map<std::string, int> shown_;
};

#define EXPECT_SHOWN(call, text)                                           \
  ASSERT_TRUE((call).Expect(text)) << "waiting for \"" << (text) << "\"\n" \
                                   << (call).Screen() << (call).Errors()

TEST(HostTelnet, Door32CallerBrowsesAdsThroughTheTelnetClientAndLeaves) {
  TelnetCall call;
  std::string error;
  ASSERT_TRUE(call.Start(45, error)) << error;
  EXPECT_SHOWN(call, kPause);
  EXPECT_NE(call.Screen().find("Jane"), std::string::npos) << call.Screen();
  call.Type(" ");
  EXPECT_SHOWN(call, kMenu);
  call.Type("\r");
  EXPECT_SHOWN(call, "Choose a Category");
  call.Type("2\r");
  EXPECT_SHOWN(call, "Choose an Area Code [Enter=Any]");
  call.Type("\r");
  EXPECT_SHOWN(call, "Men Seeking Women for AC:ANY");
  EXPECT_SHOWN(call, kAdOptions);
  std::string screen = call.Screen();
  EXPECT_NE(screen.find("< BROWSING ADS >"), std::string::npos) << screen;
  EXPECT_NE(screen.find(kBoxTop), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2502 BOX# "), std::string::npos) << screen;
  // Single keys work at once: the client is in character mode, as the door's offers asked.
  call.WaitForQuiet();
  call.Type("N");
  EXPECT_SHOWN(call, kAdOptions);
  EXPECT_NE(call.Screen().find("Rec#    2 of "), std::string::npos) << call.Screen();
  call.WaitForQuiet();
  call.Type("D");
  EXPECT_SHOWN(call, kEndOptions);
  call.Type("M");
  EXPECT_SHOWN(call, kMenu);
  call.Type("3\r");
  EXPECT_EQ(call.WaitForDoorExit(15), 0) << call.Errors();
  EXPECT_NE(call.Received().find("Returning you to Harbor Lights BBS"), std::string::npos);

  // The client took every negotiation byte: none reached the caller's screen, and none of
  // the client's came back as a key the door echoed.
  std::string text = call.Received();
  for (char c : text) {
    uint8_t b = uint8_t(c);
    EXPECT_TRUE(b < 0xF0) << "byte " << int(b) << " reached the caller's terminal";
    if (b >= 0xF0) break;
  }
  // The door's echo is the only one: the category answer shows once.
  EXPECT_EQ(call.Screen().find("22"), std::string::npos);
  EXPECT_EQ(call.Errors(), "");
}

TEST(HostTelnet, ClientClosingTheConnectionEndsTheDoorWithinFiveSeconds) {
  TelnetCall call;
  std::string error;
  ASSERT_TRUE(call.Start(45, error)) << error;
  EXPECT_SHOWN(call, kPause);
  call.Type(" ");
  EXPECT_SHOWN(call, kMenu);
  std::string drop = call.Install().ReadFile("DOOR32.SYS");
  // The client's escape character, then its own command to close the connection.
  call.Type("\x1d");
  EXPECT_SHOWN(call, "telnet>");
  double start = Now();
  call.Type("close\r");
  int code = call.WaitForDoorExit(10);
  EXPECT_EQ(code, 0) << call.Errors();
  EXPECT_LT(Now() - start, 5.0);
  EXPECT_EQ(call.Install().ReadFile("DOOR32.SYS"), drop);
}

TEST(HostTelnet, HandleThatIsNotOpenEndsTheDoorWithTheReasonAndTheFileUntouched) {
  DoorRunner door;
  const std::string drop = Door32("2", "99");
  door.WriteFile("door32.sys", drop);
  door.UseDropFile("door32.sys");
  door.Start({"DOOR.CFG"});
  EXPECT_EQ(door.WaitForExit(), 1);
  EXPECT_NE(door.ErrorOutput().find("door32.sys line 2: descriptor 99 is not open; the caller's "
                                    "line cannot be used"),
            std::string::npos)
      << door.ErrorOutput();
  EXPECT_EQ(door.ReadFile("door32.sys"), drop);
  // The caller is on descriptor 99, so the terminal on standard input/output is the sysop's.
  EXPECT_NE(door.ScreenText().find("descriptor 99 is not open"), std::string::npos)
      << door.ScreenText();
}

TEST(HostUtf8, Utf8CallerSeesTheAdBoxInBoxDrawingCharacters) {
  DoorRunner door;
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.UseDropFile("DOOR.SYS");
  door.SetEnv("VOXA_CALLER_CHARSET", "utf8");
  door.SetTerminalUtf8(true);
  door.Start({"DOOR.CFG"});
  ASSERT_TRUE(door.WaitForSent(kPause, 1)) << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForSent(kMenu, 1)) << door.ScreenText();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForSent("Choose a Category", 1)) << door.ScreenText();
  door.Type("2\r");
  ASSERT_TRUE(door.WaitForSent("Choose an Area Code [Enter=Any]", 1)) << door.ScreenText();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForSent(kAdOptions, 1)) << door.ScreenText();
  std::string screen = door.ScreenText();
  EXPECT_NE(screen.find(kBoxTop), std::string::npos) << screen;
  EXPECT_NE(screen.find(" \u2502 BOX# "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" \u2514\u2500"), std::string::npos) << screen;
  // Nothing went out as a bare code page 437 byte: every byte above 7Fh is part of UTF-8.
  std::string sent = door.Received();
  EXPECT_EQ(pc::Cp437ToUtf8(pc::Utf8ToCp437(sent)), sent);
  door.WaitForQuiet();
  door.Type("D");
  ASSERT_TRUE(door.WaitForSent(kEndOptions, 1)) << door.ScreenText();
  door.Type("M");
  ASSERT_TRUE(door.WaitForSent(kMenu, 2)) << door.ScreenText();
  door.Type("3\r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
}

std::string SourceFixture(const std::string& name) {
  std::ifstream in(EnvDir("VOXA_SOURCE_DIR", ".") + "/tests/door/fixtures/" + name,
                   std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A text drop file with line n (1-based, CR LF lines) replaced.
std::string WithLine(const std::string& file, size_t n, const std::string& text) {
  std::string out;
  size_t at = 0;
  for (size_t line = 1; at < file.size(); ++line) {
    size_t end = file.find("\r\n", at);
    if (end == std::string::npos) end = file.size();
    out += (line == n ? text : file.substr(at, end - at)) + "\r\n";
    at = end + 2;
  }
  return out;
}

struct LocalDropFile {
  const char* host;
  const char* name;
  std::string (*bytes)();
  bool writtenBack;
};

const LocalDropFile kLocalDropFiles[] = {
    {"door32 stdio, handle -1", "DOOR32.SYS", [] { return Door32("0", "-1"); }, false},
    {"door32 stdio, handle 0", "door32.sys", [] { return Door32("0", "0"); }, false},
    {"DOOR.SYS COM0:", "DOOR.SYS",
     [] { return WithLine(DoorRunner::DoorSys("Jane Caller", true, 45), 1, "COM0:"); }, true},
    {"DORINFO speed 0", "DORINFO1.DEF",
     [] { return WithLine(SourceFixture("DORINFO1.DEF"), 5, "0 BAUD,N,8,1"); }, true},
    {"CALLINFO LOCAL", "CALLINFO.BBS",
     [] { return WithLine(SourceFixture("CALLINFO.BBS"), 28, "LOCAL"); }, true},
    {"PCBOARD.SYS Local", "PCBOARD.SYS",
     [] { return SourceFixture("PCBOARD14.SYS").replace(18, 5, "Local"); }, true},
};

// Every sysop key as a terminal sends it: F3, F4, F5 (shell), F7, F8 (return), F10 (chat),
// Alt-N, Alt-X.
const char* const kSysopKeys[] = {"\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[18~",
                                  "\x1b[19~", "\x1b[21~", "\x1bn",    "\x1bx"};

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Under a Linux host a drop file's local caller is the one on standard input/output: served
// as a remote caller there, whatever keys arrive.
TEST(HostLocalDropFile, CallerOnStandardIoNeverReachesTheSysopsKeys) {
  for (const LocalDropFile& drop : kLocalDropFiles) {
    SCOPED_TRACE(drop.host);
    DoorRunner door;
    std::string bytes = drop.bytes();
    door.WriteFile(drop.name, bytes);
    door.UseDropFile(drop.name);
    door.SetEnv("VOXA_CONSOLE_SOCKET", "none");
    door.Start({"DOOR.CFG"});
    ASSERT_TRUE(door.WaitForSent(kPause, 1)) << door.ScreenText() << door.ErrorOutput();
    door.Type(" ");
    ASSERT_TRUE(door.WaitForSent(kMenu, 1)) << door.ScreenText();
    ino_t before = Inode(door.Dir() + "/" + drop.name);
    for (const char* key : kSysopKeys) door.Type(key);
    door.WaitForQuiet(1);
    // The caller hangs up: the door leaves the orderly way, as for any remote caller.
    kill(door.Pid(), SIGHUP);
    EXPECT_EQ(door.WaitForExit(), 0) << door.ScreenText() << door.ErrorOutput();
    std::string sent = door.ReceivedText();
    for (const char* sysopOnly :
         {"Sysop has exited", "Sysop started chat", "Sysop requested", "Lintelworks", "Timeleft"})
      EXPECT_EQ(sent.find(sysopOnly), std::string::npos) << sysopOnly << "\n" << sent;
    std::string log = door.ReadFile("voxa.log");
    EXPECT_NE(log.find("line COM1"), std::string::npos) << log;
    EXPECT_NE(log.find("end: carrier lost"), std::string::npos) << log;
    // Written back (replaced by a new file) as for a remote caller; DOOR32.SYS never is.
    EXPECT_EQ(Inode(door.Dir() + "/" + drop.name) != before, drop.writtenBack);
  }
}

TEST(HostLocalDropFile, LocalSwitchKeepsTheConsoleAtThisTerminal) {
  DoorRunner door;
  door.WriteFile("DOOR.SYS", WithLine(DoorRunner::DoorSys("Jane Caller", true, 45), 1, "COM0:"));
  door.UseDropFile("DOOR.SYS");
  door.Start({"DOOR.CFG", "LOCAL", "DOORSYS"});
  EXPECT_TRUE(door.WaitForText("Lintelworks")) << door.ScreenText() << door.ErrorOutput();
  EXPECT_NE(door.ScreenText().find("(Local)"), std::string::npos) << door.ScreenText();
}

// The handle must be what the comm type says; anything else ends the door at once, the drop
// file as the host wrote it.
TEST(HostTelnet, HandleThatIsNoSocketEndsTheDoorNamingWhatItIs) {
  struct Case {
    const char* what;
    std::function<int()> open;
    const char* kind;
  };
  int pipeEnds[2] = {-1, -1};
  const Case cases[] = {
      {"regular file", [] { return open("/etc/passwd", O_RDONLY); }, "a regular file"},
      {"read-only pipe",
       [&] {
         if (pipe(pipeEnds) != 0) return -1;
         return pipeEnds[0];
       },
       "a pipe"},
      {"terminal", [] { return open("/dev/ptmx", O_RDWR | O_NOCTTY); }, "a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = c.open();
    ASSERT_GE(fd, 3);
    int handle = fcntl(fd, F_DUPFD, 40);  // inherited: no close-on-exec
    close(fd);
    DoorRunner door;
    std::string drop = Door32("2", std::to_string(handle));
    door.WriteFile("DOOR32.SYS", drop);
    door.UseDropFile("DOOR32.SYS");
    door.Start({"DOOR.CFG"});
    EXPECT_EQ(door.WaitForExit(), 1);
    close(handle);
    std::string expected = "DOOR32.SYS line 2: descriptor " + std::to_string(handle) + " is " +
                           c.kind + ", not a connected socket; the caller's line cannot be used";
    EXPECT_NE(door.ErrorOutput().find(expected), std::string::npos) << door.ErrorOutput();
    EXPECT_EQ(door.ReadFile("DOOR32.SYS"), drop);
  }
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
}

// Synchronet's socket I/O: the door's end of a loopback connection that the door's side
// opened to the host, whose far end already speaks telnet with the caller and passes plain
// bytes. The door must not negotiate, nor double or swallow byte 255.
TEST(HostRelay, LoopbackRelayGetsPlainBytesAndByte255OnceEachWay) {
  DoorRunner install;
  std::string welcome = install.ReadFile("VOXA1.ANS");
  install.WriteFile("VOXA1.ANS", "MARK\xffMARK\r\n" + welcome);

  uint16_t port = 0;
  int listener = test::LoopbackListener(port);
  ASSERT_GE(listener, 0);
  int doorEnd = test::ConnectLoopback(port, true);  // inherited by the door
  ASSERT_GE(doorEnd, 0);
  int host = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(host, 0);

  install.WriteFile("DOOR32.SYS", Door32("2", std::to_string(doorEnd)));
  install.UseDropFile("DOOR32.SYS");
  install.SetEnv("VOXA_CONSOLE_SOCKET", "none");
  install.Start({"DOOR.CFG"});
  close(doorEnd);

  std::string got;
  auto readUntil = [&](const std::string& text) {
    double deadline = Now() + 10;
    while (got.find(text) == std::string::npos && Now() < deadline) {
      pollfd p{host, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      char buf[4096];
      ssize_t n = read(host, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got.find(text) != std::string::npos;
  };
  ASSERT_TRUE(readUntil("to continue:")) << got;
  ASSERT_NE(got.find("MARK\xffMARK"), std::string::npos) << got;
  EXPECT_EQ(got.find("MARK\xffMARK") + 4, got.find("\xff"))
      << "something before the screen's byte 255 (an offer?)";
  EXPECT_EQ(got.find("\xff\xff"), std::string::npos);
  ASSERT_EQ(write(host, " ", 1), 1);
  ASSERT_TRUE(readUntil("Choose an Option"));
  size_t prompt = got.size();
  ASSERT_EQ(write(host, "\xff\b", 2), 2);
  ASSERT_TRUE(readUntil("\b \b")) << "byte 255 was not taken as a key";
  EXPECT_EQ(got.substr(prompt).find("\xff\b \b"), got.substr(prompt).find("\xff"));
  ASSERT_EQ(write(host, "3\r", 2), 2);
  EXPECT_TRUE(readUntil("Returning you to"));
  close(host);
  close(listener);
  EXPECT_EQ(install.WaitForExit(), 0) << install.ErrorOutput();
}

// A standard-I/O caller needs both directions.
TEST(HostStdio, StandardOutputOpenForReadingOnlyEndsTheDoor) {
  DoorRunner door;
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("Jane Caller", true, 45));
  door.UseDropFile("DOOR.SYS");
  std::string path = door.Dir() + "/DOOR.SYS";
  door.SetChildSetup([path] {
    int fd = open(path.c_str(), O_RDONLY);
    dup2(fd, STDOUT_FILENO);
  });
  door.Start({"DOOR.CFG"});
  EXPECT_EQ(door.WaitForExit(), 1);
  EXPECT_NE(door.ErrorOutput().find("standard output (descriptor 1) is open for reading only; "
                                    "the caller's line cannot be used"),
            std::string::npos)
      << door.ErrorOutput();
}

}  // namespace
