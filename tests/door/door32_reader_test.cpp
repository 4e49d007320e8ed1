// DOOR32.SYS as hosts write it, and the caller's line a drop file hands over: DOOR32.SYS comm
// types and handles, DOOR.SYS "COM0:STDIO" and "COM0:SOCKET n"; a line the door cannot use
// ends it with the drop file as it was.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/dropfiles.h"
#include "door/io/door_exit.h"
#include "drivers/serial/com.h"
#include "platform/lines/line_config.h"
#include "platform/machine/interrupts.h"
#include "tests/door/dropfile_support.h"

namespace {

// The descriptor the fixtures name as the caller's socket.
constexpr int kSocketFd = 77;
const std::string kTelnetOffers("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00", 12);

using Reader = void (*)(const std::string&, const std::string&);

struct Edit {
  size_t line;
  std::string text;
};

class Door32Test : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(dup2(sv[0], kSocketFd), kSocketFd);
    close(sv[0]);
    client_ = sv[1];
    // A caller on standard input/output must not put the terminal the tests run in into raw
    // mode.
    savedStdin_ = dup(STDIN_FILENO);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
  }
  void TearDown() override {
    DropFileTest::TearDown();
    unsetenv("VOXA_TELNET");
    close(kSocketFd);
    close(client_);
    dup2(savedStdin_, STDIN_FILENO);
    close(savedStdin_);
  }

  int Read(const std::string& name, const std::string& bytes, const std::string& type,
           Reader reader) {
    Install(name, bytes, type);
    return ExitCodeOf([reader] { reader("", ""); });
  }
  static std::string Edited(std::string bytes, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) bytes = WithLine(bytes, e.line, e.text);
    return bytes;
  }
  // What the caller's client has received so far.
  std::string ClientReceived() {
    std::string got;
    char buf[512];
    for (int i = 0; i < 40; ++i) {
      pc::SafePoint();
      ssize_t n = recv(client_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, size_t(n));
      usleep(1000);
    }
    return got;
  }

  int client_ = -1;
  int savedStdin_ = -1;
};

TEST_F(Door32Test, HostFixturesAndTheirDoorState) {
  struct Case {
    const char* file;
    const char* what;
    FieldTable want;
    bool onStdio;
  };
  const std::vector<Case> cases = {
      {"SYNCHRONET.SYS",
       "LF line ends, socket handle, a port speed above 16 bits",
       {{"baudRate", "38400"},
        {"connectBaud", "115200"},
        {"comPort", "1"},
        {"dataBits", "8"},
        {"userRecordNumber", "12"},
        {"userName", "Jane Caller"},
        {"firstName", "Jane"},
        {"lastName", "Caller"},
        {"securityLevel", "50"},
        {"minutesAtEntry", "45"},
        {"graphicsMode", "1"},
        {"nodeNumber", "3"},
        {"endMinute", "765"},
        {"timeLeft", "45"},
        {"timeOnText", "12:00"},
        {"isSysop", "0"},
        {"sysopName", "SAM SYSOP"},
        {"currentFore", "7"}},
       false},
      {"TALISMAN.SYS",
       "CR LF line ends and an empty twelfth line",
       {{"baudRate", "38400"},
        {"connectBaud", "38400"},
        {"userRecordNumber", "4"},
        {"userName", "Bob Smith"},
        {"securityLevel", "20"},
        {"minutesAtEntry", "30"},
        {"graphicsMode", "1"},
        {"nodeNumber", "1"}},
       false},
      {"ELEBBS.SYS",
       "handle -1: the caller is on standard input/output; emulation 2 is ANSI",
       {{"baudRate", "38400"},
        {"connectBaud", "57600"},
        {"comPort", "1"},
        {"userName", "Mary Ann Jones"},
        {"firstName", "Mary"},
        {"lastName", "Ann Jones"},
        {"userRecordNumber", "101"},
        {"securityLevel", "10"},
        {"minutesAtEntry", "60"},
        {"graphicsMode", "1"},
        {"nodeNumber", "2"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    ResetRun();
    std::string bytes = Fixture(std::string("door32/") + c.file);
    ASSERT_EQ(Read("DOOR32.SYS", bytes, "DOOR32", ReadDoor32), -1);
    ExpectFields(c.want);
    EXPECT_EQ(pc::PortUsesStandardIo(1), c.onStdio);
    EXPECT_TRUE(Port1OpenAtTheHardware());
    // The test's socket pair is a relay, not a connection a server here accepted: plain bytes.
    EXPECT_EQ(ClientReceived(), "");
    EXPECT_EQ(Installed(), bytes);
  }
}

TEST_F(Door32Test, CommTypesEmulationsAndNames) {
  const std::string base = Fixture("door32/TALISMAN.SYS");
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    FieldTable want;
  };
  const std::vector<Case> cases = {
      {"comm type 0 is a local caller; the speed stays for the record",
       {{1, "0"}, {2, "0"}},
       {{"baudRate", "1"}, {"comPort", "0"}, {"connectBaud", "38400"}}},
      {"comm type 1: a serial device's descriptor, at the caller's speed",
       {{1, "1"}, {3, "19200"}},
       {{"baudRate", "19200"}, {"connectBaud", "19200"}, {"comPort", "1"}}},
      {"a telnet caller with no speed still gets a port", {{3, "0"}}, {{"baudRate", "38400"}}},
      {"emulation 0 is plain text", {{10, "0"}}, {{"graphicsMode", "0"}}},
      {"emulation 3 is ANSI", {{10, "3"}}, {{"graphicsMode", "1"}}},
      {"no real name: the alias", {{6, ""}}, {{"userName", "BobS"}, {"firstName", "BobS"}}},
      {"blanks around the name", {{6, "  Bob  Smith "}}, {{"userName", "Bob  Smith"}}},
      {"a name with a comma is kept whole",
       {{6, "Smith, Bob"}},
       {{"userName", "Smith, Bob"}, {"firstName", "Smith,"}}},
      {"single-word name", {{6, "CHER"}}, {{"firstName", "CHER"}, {"lastName", ""}}},
      {"the sysop by full name", {{6, "SAM SYSOP"}}, {{"isSysop", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ASSERT_EQ(Read("DOOR32.SYS", Edited(base, c.edits), "DOOR32", ReadDoor32), -1);
    ExpectFields(c.want);
  }
}

TEST_F(Door32Test, LineItCannotUseEndsTheDoorWithTheFileUntouched) {
  const std::string base = Fixture("door32/TALISMAN.SYS");
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"unknown comm type", {{1, "3"}}, "line 1: comm type \"3\" is not 0 (local), 1 (serial)"},
      {"comm type that is no number", {{1, "telnet"}}, "comm type \"telnet\""},
      {"empty comm type", {{1, ""}}, "comm type \"\""},
      {"descriptor not open", {{2, "999"}}, "line 2: descriptor 999 is not open"},
      {"serial descriptor not open", {{1, "1"}, {2, "999"}}, "descriptor 999 is not open"},
      {"handle that is no number", {{2, "COM1"}}, "line 2: \"COM1\" is no descriptor"},
      {"handle below -1", {{2, "-5"}}, "\"-5\" is no descriptor"},
      {"eleven lines needed", {{11, ""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    std::string bytes = Edited(base, c.edits);
    if (c.said[0] == '\0') bytes = FirstLines(base, 10);
    std::string path = Install("DOOR32.SYS", bytes, "DOOR32");
    testing::internal::CaptureStderr();
    int code = ExitCodeOf([] { ReadDoor32("", ""); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    std::string said = c.said[0] ? c.said : "line 11 is missing";
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    std::string screen = RowText(1) + RowText(2) + RowText(3);
    EXPECT_NE(screen.find(said.substr(0, 20)), std::string::npos) << screen;
    EXPECT_EQ(Installed(), bytes);
    EXPECT_FALSE(com1.activated) << "no port is touched";
    EXPECT_TRUE(Port1AsFitted());
  }
}

TEST_F(Door32Test, NothingIsWrittenBackAtTheEnd) {
  std::string bytes = Edited(Fixture("door32/TALISMAN.SYS"), {{1, "0"}});
  ASSERT_EQ(Read("DOOR32.SYS", bytes, "DOOR32", ReadDoor32), -1);
  static int writes = 0;
  writes = 0;
  SetReplaceHook([](const std::string&) { ++writes; });
  EXPECT_EQ(ExitCodeOf([] { DoorExit(); }), 0);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(Installed(), bytes);
}

TEST_F(Door32Test, StartupKnowsDoor32ByNameInAnyCaseAndBySwitch) {
  std::string local = Edited(Fixture("door32/TALISMAN.SYS"), {{1, "0"}});
  struct Case {
    const char* drop;
    const char* commandLine;
  };
  for (const Case& c : std::vector<Case>{{"DOOR32.SYS", "DOOR.CFG"},
                                         {"door32.sys", "DOOR.CFG"},
                                         {"Door32.Sys", "DOOR.CFG"},
                                         {"CALLER.DAT", "DOOR.CFG DOOR32"},
                                         {"door.sys", "door.cfg door32"}}) {
    SCOPED_TRACE(std::string(c.drop) + " / " + c.commandLine);
    ResetRun();
    std::string path = WriteFile(c.drop, local);
    WriteDoorConfig("DOOR.CFG", path);
    SetCommandLine(c.commandLine);
    ASSERT_EQ(RunStartup(), -1);
    EXPECT_EQ(door.dropFileType, "DOOR32");
    EXPECT_EQ(door.userName, "Bob Smith");
    // Without the LOCAL switch the drop file's local caller is the one on standard I/O.
    EXPECT_EQ(door.baudRate, kHandedOverSpeed);
    EXPECT_EQ(door.comPort, kHandedOverPort);
    EXPECT_TRUE(pc::PortUsesStandardIo(1));
  }
}

TEST_F(Door32Test, DoorSysHandsOverStandardIoOrASocket) {
  setenv("VOXA_TELNET", "on", 1);
  const std::string base = Fixture("DOOR.SYS");
  struct Case {
    const char* line1;
    bool onStdio;
  };
  for (const Case& c : std::vector<Case>{{"COM0:STDIO", true},
                                         {"com0:stdio", true},
                                         {"COM0:SOCKET 77", false},
                                         {"COM0:SOCKET77", false},
                                         {" com0:socket 77 ", false}}) {
    SCOPED_TRACE(c.line1);
    ResetRun();
    std::string bytes = WithLine(base, 1, c.line1);
    ASSERT_EQ(Read("DOOR.SYS", bytes, "DOORSYS", ReadDoorSys), -1);
    ExpectFields({{"baudRate", "38400"}, {"connectBaud", "2400"}, {"comPort", "1"}});
    EXPECT_EQ(pc::PortUsesStandardIo(1), c.onStdio);
    // Telnet as asked for; by default a socket pair gets plain bytes.
    EXPECT_EQ(ClientReceived(), c.onStdio ? "" : kTelnetOffers);
    // Written back as the BBS wrote it (an item: leading blanks do not count).
    WriteDoorSys();
    EXPECT_EQ(DropLines(Installed()).Item(1), DropLines(bytes).Item(1));
  }
  ResetRun();
  ASSERT_EQ(Read("DOOR.SYS", WithLine(base, 1, "COM0:"), "DOORSYS", ReadDoorSys), -1);
  ExpectFields({{"baudRate", "1"}, {"comPort", "0"}});
}

TEST_F(Door32Test, DoorSysSocketItCannotUse) {
  const std::string base = Fixture("DOOR.SYS");
  for (const char* line1 : {"COM0:SOCKET", "COM0:SOCKET x", "COM0:SOCKET 999"}) {
    SCOPED_TRACE(line1);
    ResetRun();
    std::string bytes = WithLine(base, 1, line1);
    Install("DOOR.SYS", bytes, "DOORSYS");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 1: "), std::string::npos) << err;
    EXPECT_NE(err.find("the caller's line cannot be used"), std::string::npos) << err;
    EXPECT_EQ(Installed(), bytes);
    EXPECT_TRUE(Port1AsFitted());
  }
}

}  // namespace
