#include "tests/support/door/door_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "door/core/door_state.h"
#include "door/core/startup.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "platform/console/console.h"
#include "platform/devices/memory.h"
#include "platform/lines/line_config.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"
#include "tests/support/door/door_world.h"

void DoorFixture::SetUp() {
  pc::ResetWorld();
  // Start-up must not take over the terminal the tests run in; console tests name their own.
  setenv("VOXA_CONSOLE_TTY", "none", 1);
  clock_ = &UseNoonClock();

  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldCwd_ = cwd;
  std::string templ =
      (std::filesystem::temp_directory_path() / (std::string(dirPrefix_) + "_XXXXXX")).string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  dir_ = templ;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void DoorFixture::TearDown() {
  if (!oldCwd_.empty()) {
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  pc::ResetWorld();
  pc::UseSystemClock();
}

void DoorFixture::SetTime(int hour, int minute, double second) {
  pc::DateTime t = clock_->Now();
  t.hour = hour, t.minute = minute, t.second = second;
  clock_->Set(t);
}

std::string DoorFixture::SourceDir() {
  const char* source = std::getenv("VOXA_SOURCE_DIR");
  if (source && *source) return source;
  // The tests run in a temporary directory; this file (tests/support/door/) knows where the
  // tree is.
  std::filesystem::path tree = __FILE__;
  for (int up = 0; up < 4; ++up) tree = tree.parent_path();
  return tree.string();
}

std::string DoorFixture::WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = dir_ + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  EXPECT_TRUE(out.good()) << path;
  return path;
}

std::string DoorFixture::WriteDoorConfig(const std::string& name, const std::string& dropPath,
                                         const std::string& board, const std::string& first,
                                         const std::string& last) {
  return WriteFile(name, dropPath + "\r\n" + board + "\r\n" + first + "\r\n" + last + "\r\n");
}

void DoorFixture::SetCommandLine(const std::string& line) {
  pc::DosSetCommandLine(line);
}

void DoorFixture::Type(const std::string& keys) {
  for (char c : keys) pc::BiosPushKey(uint8_t(c));
}

int DoorFixture::ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

int DoorFixture::RunStartup() {
  return ExitCodeOf([] { DoorStartup(); });
}

void DoorFixture::DefineWindows() {
  DefineDoorWindows();
}

void DoorFixture::MakeLocalCaller() {
  MakeLocalDoorCaller();
}

void DoorFixture::PutCallerOnLine(pc::SimLine& line) {
  ComReset();
  pc::FitBareSerialHardware();
  pc::FitUart(0x3F8, 4, &line);
  int16_t err = 0;
  ComOpen(1, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  door.baudRate = 2400;
  door.connectBaud = 2400;
  door.comPort = 1;
  door.comPortName = "COM1:";
}

void DoorFixture::TakeCallerOffLine() {
  int16_t err = 0;
  ComClose(1, err);
  ComReset();
  pc::RemoveSerialHardware();
}

bool DoorFixture::WaitsForCts(pc::SimLine& line) {
  line.TakeOutput();
  line.cts = false;
  int16_t err = 0;
  ComSend(1, "x", err);
  EXPECT_EQ(err, 0);
  for (int i = 0; i < 100; ++i) pc::SafePoint();
  bool held = line.Output().empty();
  line.cts = true;
  for (int i = 0; i < 100; ++i) pc::SafePoint();
  EXPECT_EQ(line.TakeOutput(), "x");
  return held;
}

uint8_t DoorFixture::CharAt(int row, int col) {
  return pc::PeekByte(pc::kVideoSegColour, uint16_t(((row - 1) * 80 + (col - 1)) * 2));
}

uint8_t DoorFixture::AttrAt(int row, int col) {
  return pc::PeekByte(pc::kVideoSegColour, uint16_t(((row - 1) * 80 + (col - 1)) * 2 + 1));
}

std::string DoorFixture::RowText(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += char(CharAt(row, c));
  return s;
}

std::string DoorFixture::Row(int row) {
  std::string s = RowText(row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string DoorFixture::Screen() {
  std::string all;
  int lastUsed = 0;
  for (int row = 1; row <= 23; ++row)
    if (!Row(row).empty()) lastUsed = row;
  for (int row = 1; row <= lastUsed; ++row) all += Row(row) + (row < lastUsed ? "\n" : "");
  return all;
}
