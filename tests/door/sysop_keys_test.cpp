// The sysop's function and Alt keys while the door waits for input: the BBS toggles, sending
// the caller back, and the shell with its screen-save file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/console_choice.h"
#include "door/core/door_state.h"
#include "door/io/chat.h"
#include "door/io/input.h"
#include "drivers/serial/com.h"
#include "platform/console/console.h"
#include "platform/devices/memory.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "tests/door/input_fixture.h"
#include "tests/support/platform/pty.h"

namespace {

constexpr uint8_t kScanF3 = 61, kScanF4 = 62, kScanF5 = 63, kScanF7 = 65, kScanF8 = 66;
constexpr uint8_t kScanAltN = 49, kScanAltX = 45, kScanF1 = 59;
// The fixture's caller is on node 1 and its drop file in the working directory.
constexpr char kScreenSaveFile[] = "LW40-1.BSV";

std::string Key(uint8_t scan) {
  return std::string(1, '\0') + char(scan);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

uint16_t Word(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Text of one row of a saved 80x25 image (characters only).
std::string ImageRow(const std::string& image, int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += image[size_t((row * 80 + c) * 2)];
  return text;
}

class SysopKeysTest : public InputFixture {
 protected:
  int Ask(const std::string& prompt, float maxLength = 0) {
    return ExitCodeOf([&] { DoorInput(prompt, 0, maxLength, 14); });
  }
  static void ClearFlags() {
    door.printerOn = door.pageBell = door.callerAlarm = 0;
    door.sysopNextFlag = door.dosExitFlag = 0;
  }
};

TEST_F(SysopKeysTest, TogglesAndTheExclusiveNextAndExitFlags) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;
    float printer, bell, alarm, next, exitAfter;
  };
  const Case cases[] = {
      {"F3", {kScanF3}, -1, 0, 0, 0, 0},
      {"F3 twice", {kScanF3, kScanF3}, 0, 0, 0, 0, 0},
      {"F4 and F7", {kScanF4, kScanF7}, 0, -1, -1, 0, 0},
      {"Alt-N", {kScanAltN}, 0, 0, 0, -1, 0},
      {"Alt-N twice", {kScanAltN, kScanAltN}, 0, 0, 0, 0, 0},
      {"Alt-N after Alt-X", {kScanAltX, kScanAltN}, 0, 0, 0, -1, 0},
      {"Alt-X after Alt-N", {kScanAltN, kScanAltX}, 0, 0, 0, 0, -1},
      {"keys without a task", {kScanF1, 0x44 + 1}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ClearFlags();
    float deadline = 1234;
    for (uint8_t k : c.keys) SysopKey(Key(k), deadline);
    EXPECT_EQ(door.printerOn, c.printer) << c.what;
    EXPECT_EQ(door.pageBell, c.bell) << c.what;
    EXPECT_EQ(door.callerAlarm, c.alarm) << c.what;
    EXPECT_EQ(door.sysopNextFlag, c.next) << c.what;
    EXPECT_EQ(door.dosExitFlag, c.exitAfter) << c.what;
    EXPECT_EQ(deadline, 1234) << c.what;
  }
  // A flag a drop file gave as some other value than -1 counts as off.
  door.pageBell = 1;
  float deadline = 0;
  SysopKey(Key(kScanF4), deadline);
  EXPECT_EQ(door.pageBell, -1);
}

TEST_F(SysopKeysTest, KeysFromTheLocalKeyboardRedrawTheStatusLine) {
  ClearFlags();
  PressExtended(kScanF3);
  PressExtended(kScanF4);
  PressExtended(kScanF7);
  PressExtended(kScanAltN);
  Type("ok\r");
  EXPECT_EQ(Ask("> "), -1);
  EXPECT_EQ(door.lastInput, "ok");
  EXPECT_NE(RowText(24).find("(PBA)"), std::string::npos) << RowText(24);
  EXPECT_EQ(door.sysopNextFlag, -1);
}

TEST_F(SysopKeysTest, F8SendsTheCallerBackWithTheClosingSequence) {
  MakeRemoteCaller();
  door.boardName = "TEST BBS";
  PressExtended(kScanF8);
  EXPECT_EQ(Ask("Choice: "), 0);
  std::string sent = Line().TakeOutput();
  size_t back = sent.find("Sysop requested you return to TEST BBS...\a\r\n");
  ASSERT_NE(back, std::string::npos) << sent;
  EXPECT_NE(sent.rfind("\x1b[1;31;40m", back), std::string::npos);  // light red
  size_t closing = sent.find("Closing Door ");
  size_t returning = sent.find("Returning you to TEST BBS");
  EXPECT_GT(closing, back);
  EXPECT_NE(returning, std::string::npos);
  EXPECT_GT(returning, closing);
}

TEST_F(SysopKeysTest, ShellKeyWithoutATerminalIsIgnored) {
  ChooseConsole();  // VOXA_CONSOLE_TTY=none: headless
  ASSERT_FALSE(SysopShellAvailable());
  PressExtended(kScanF5);
  Type("x\r");
  EXPECT_EQ(Ask("> "), -1);
  EXPECT_EQ(door.lastInput, "x");
  EXPECT_EQ(Screen(), "> x");
}

// The screen-save file on its own.
class ScreenSaveTest : public InputFixture {
 protected:
  std::string SavePath() const { return Dir() + "/" + kScreenSaveFile; }
  static void Paint(uint8_t ch, uint8_t attr) {
    uint8_t* cells = pc::MemoryAt(pc::kVideoSegColour, 0);
    for (int i = 0; i < 2000; ++i) {
      cells[i * 2] = ch;
      cells[i * 2 + 1] = attr;
    }
  }
};

TEST_F(ScreenSaveTest, OneFilePerNodeBesideTheDropFile) {
  EXPECT_EQ(ScreenSaveFile(), SavePath());
  door.nodeNumber = 7;
  door.dropFilePath = Dir() + "/node7/DOOR.SYS";
  ASSERT_EQ(::mkdir((Dir() + "/node7").c_str(), 0700), 0);
  EXPECT_EQ(ScreenSaveFile(), Dir() + "/node7/LW40-7.BSV");
}

TEST_F(ScreenSaveTest, LayoutAndRoundTrip) {
  Paint('A', 0x1E);
  pc::PokeByte(pc::kVideoSegColour, 3998, 'Z');
  SaveScreen();
  std::string bytes = ReadAll(SavePath());
  ASSERT_EQ(bytes.size(), 4007u);
  EXPECT_EQ(uint8_t(bytes[0]), 0xFD);
  EXPECT_EQ(Word(bytes, 1), 0xB800);
  EXPECT_EQ(Word(bytes, 3), 0);
  EXPECT_EQ(Word(bytes, 5), 4000);
  EXPECT_EQ(bytes.substr(7, 2), "A\x1E");
  EXPECT_EQ(bytes[7 + 3998], 'Z');
  struct stat st {};
  ASSERT_EQ(::stat(SavePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Paint(' ', 0x07);
  RestoreScreen();
  EXPECT_EQ(CharAt(1, 1), 'A');
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(CharAt(25, 80), 'Z');
  EXPECT_FALSE(Exists(SavePath()));
}

TEST_F(ScreenSaveTest, StaleFileOfOursIsReplacedButALinkIsNeverFollowed) {
  WriteFile(kScreenSaveFile, "old contents");
  SaveScreen();
  EXPECT_EQ(ReadAll(SavePath()).size(), 4007u);
  RestoreScreen();

  std::string victim = WriteFile("victim.txt", "keep me");
  ASSERT_EQ(::symlink(victim.c_str(), SavePath().c_str()), 0);
  EXPECT_THROW(SaveScreen(), pc::RuntimeError);
  EXPECT_EQ(ReadAll(victim), "keep me");
  struct stat st {};
  ASSERT_EQ(::lstat(SavePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ScreenSaveTest, RestoreTakesOnlyAnImageOfTheTextScreen) {
  Paint('B', 0x07);
  uint8_t biosByte = pc::PeekByte(pc::kBiosDataSeg, 0x10);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string image(4000, 'X');
  const Case cases[] = {
      {"aimed at the BIOS data area", std::string("\xFD\x40\x00\x00\x00\xA0\x0F", 7) + image},
      {"another length", std::string("\xFD\x00\xB8\x00\x00\x10\x00", 7) + image.substr(0, 16)},
      {"no mark", std::string("\x00\x00\xB8\x00\x00\xA0\x0F", 7) + image},
      {"cut short", std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7) + image.substr(0, 100)},
  };
  for (const Case& c : cases) {
    WriteFile(kScreenSaveFile, c.bytes);
    RestoreScreen();
    EXPECT_EQ(CharAt(1, 1), 'B') << c.what;
    EXPECT_EQ(pc::PeekByte(pc::kBiosDataSeg, 0x10), biosByte) << c.what;
    EXPECT_FALSE(Exists(SavePath())) << c.what;
  }
  RestoreScreen();  // no file at all
  EXPECT_EQ(CharAt(1, 1), 'B');
  ASSERT_EQ(::mkfifo(SavePath().c_str(), 0600), 0);
  RestoreScreen();  // a pipe nobody writes to
  EXPECT_EQ(CharAt(1, 1), 'B');
  EXPECT_FALSE(Exists(SavePath()));
}

// Keeps the sysop's pseudo-terminal drained while the door runs, so painting never stalls.
class PtyReader : public pc::Pump {
 public:
  explicit PtyReader(int fd) : fd_(fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
  bool Service() override {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return false;
  }
  int PollFds(pollfd*, int) override { return 0; }
  std::string out;

 private:
  int fd_;
};

// Records the DOS functions that pass the vector, then hands them on.
struct DosSpy {
  pc::Vector previous;
  std::vector<uint16_t> calls;
  static void Handle(void* ctx, pc::Regs& regs) {
    DosSpy& spy = *static_cast<DosSpy*>(ctx);
    spy.calls.push_back(regs.ax);
    if (spy.previous) spy.previous.fn(spy.previous.ctx, regs);
  }
};

class SysopShellTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    MakeRemoteCaller();
    const char* shell = std::getenv("SHELL");
    if (shell) oldShell_ = shell;
    hadShell_ = shell != nullptr;
    sysop_ = std::make_unique<test::Pty>();
    reader_ = std::make_unique<PtyReader>(sysop_->Master());
    pc::AddPump(reader_.get());
    ::setenv("VOXA_CONSOLE_TTY", ::ttyname(sysop_->Slave()), 1);
    ChooseConsole();
    ASSERT_TRUE(SysopShellAvailable());
  }
  void TearDown() override {
    ::setenv("VOXA_CONSOLE_TTY", "none", 1);
    ChooseConsole();
    pc::RemovePump(reader_.get());
    if (hadShell_)
      ::setenv("SHELL", oldShell_.c_str(), 1);
    else
      ::unsetenv("SHELL");
    InputFixture::TearDown();
  }
  void UseShell(const std::string& script) {
    std::string path = WriteFile("shell.sh", "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
    ::setenv("SHELL", path.c_str(), 1);
  }
  int Ask(const std::string& prompt) {
    float limit = 0;
    return ExitCodeOf([&] { DoorInput(prompt, 0, limit, 14); });
  }
  PtyReader& Sysop() { return *reader_; }

 private:
  std::unique_ptr<test::Pty> sysop_;
  std::unique_ptr<PtyReader> reader_;
  std::string oldShell_;
  bool hadShell_ = false;
};

TEST_F(SysopShellTest, ShellThatExitsAtOnce) {
  // The shell sees the screen-save file and the serial service suspended around it.
  UseShell("cp LW40-1.BSV seen.bsv\nexit 0\n");
  DosSpy spy;
  spy.previous = pc::GetVector(pc::kVecDosFunction);
  pc::SetVector(pc::kVecDosFunction, pc::Vector{&DosSpy::Handle, &spy});

  door.inputTimeoutSeconds = 100;
  SetTime(10, 0);
  double thanked = 0, expired = 0;
  AfterSeconds(60, [] { PressExtended(kScanF5); });
  NoteWhenShown("Thank you for waiting!", thanked);
  NoteWhenShown("Sorry, but your keyboard time has expired!", expired);
  EXPECT_EQ(Ask("Choice: "), 0);

  // A fresh inactivity deadline from the end of the shell, not from the prompt.
  ASSERT_GT(thanked, 0);
  ExpectWithinSecond(expired, std::floor(thanked) + 100);

  std::string sent = Line().TakeOutput();
  size_t away = sent.find("Sysop has exited to DOS, please wait...");
  size_t back = sent.find("Thank you for waiting!");
  ASSERT_NE(away, std::string::npos) << sent;
  ASSERT_NE(back, std::string::npos) << sent;
  EXPECT_LT(away, back);
  EXPECT_EQ(sent.substr(away + 39, 2), "\r\n");

  // The image the shell found is the screen as the sysop left it.
  std::string saved = ReadAll(Dir() + "/seen.bsv");
  ASSERT_EQ(saved.size(), 4007u);
  std::string image = saved.substr(7);
  bool hasNotice = false;
  for (int row = 0; row < 23; ++row)
    hasNotice |= ImageRow(image, row).find("Sysop has exited to DOS") != std::string::npos;
  EXPECT_TRUE(hasNotice);
  EXPECT_FALSE(Exists(Dir() + "/" + kScreenSaveFile));

  // The driver saw a child come and go, and stayed in service for the caller.
  ASSERT_GE(spy.calls.size(), 2u);
  EXPECT_EQ(spy.calls[0], 0x4B00);
  EXPECT_EQ(spy.calls[1] >> 8, 0x4C);

  // The terminal was given back and the local screen painted anew afterwards.
  const std::string& terminal = Sysop().out;
  EXPECT_GE(InputFixture::Count(terminal, "Sysop has exited to DOS"), 2) << terminal;
}

TEST_F(SysopShellTest, NoShellWhenTheScreenCannotBeSaved) {
  UseShell("touch ran\nexit 0\n");
  std::string victim = WriteFile("victim.txt", "keep me");
  ASSERT_EQ(::symlink(victim.c_str(), (Dir() + "/" + kScreenSaveFile).c_str()), 0);
  PressExtended(kScanF5);
  OnScreen("Thank you for waiting!", [] { Type("\r"); });
  EXPECT_EQ(Ask("Choice: "), -1);
  EXPECT_FALSE(Exists(Dir() + "/ran"));
  EXPECT_EQ(ReadAll(victim), "keep me");
  EXPECT_NE(Screen().find("Shell not started"), std::string::npos) << Screen();
  EXPECT_EQ(Line().TakeOutput().find("Shell not started"), std::string::npos);
}

}  // namespace
