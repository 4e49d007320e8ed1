#include "tests/app/main_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/memory.h"

void ScreenScript::When(const std::string& text, std::function<void()> action) {
  steps_.push_back({text, "", std::move(action)});
}

void ScreenScript::WhenWithout(const std::string& text, const std::string& absent,
                               std::function<void()> action) {
  steps_.push_back({text, absent, std::move(action)});
}

bool ScreenScript::Service() {
  if (steps_.empty()) return false;
  std::string screen = AppFixture::Screen();
  const Step& next = steps_.front();
  if (screen.find(next.text) == std::string::npos) return false;
  if (!next.absent.empty() && screen.find(next.absent) != std::string::npos) return false;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step.action();
  return true;
}

void AppFixture::SetUp() {
  ResetDoorState();
  ResetAppState();
  pc::ResetMemory();
  WinReset();
  pc::BiosFlushKeys();
  pc::DosSetCommandLine("");
  clock_ = &pc::UseManualClock();
  pc::DateTime noon;
  noon.year = 2026, noon.month = 12, noon.day = 22, noon.weekday = 2;
  noon.hour = 12;
  clock_->Set(noon);

  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldCwd_ = cwd;
  std::string templ = (std::filesystem::temp_directory_path() / "voxa_app_XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  dir_ = templ;
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  int16_t err = 0;
  WinDefine(1, 0, 1, 1, 23, 80, err);
  WinSetAnsi(1, err);
  WinDefine(2, 0, 24, 1, 25, 80, err);
  WinSetAnsi(2, err);
  door.videoSegment = pc::kVideoSegColour;
  door.currentWindow = 1;
  pc::AddPump(&script_);
}

void AppFixture::TearDown() {
  pc::RemovePump(&script_);
  if (!oldCwd_.empty()) {
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  pc::BiosFlushKeys();
  pc::UseSystemClock();
  ResetDoorState();
  ResetAppState();
}

void AppFixture::SetTime(int hour, int minute, double second) {
  pc::DateTime t = clock_->Now();
  t.hour = hour, t.minute = minute, t.second = second;
  clock_->Set(t);
}

void AppFixture::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(dir_ + "/" + name, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

std::string AppFixture::Lines(std::initializer_list<std::string> lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

void AppFixture::MakeLocalCaller(float graphics) {
  door.dropFileType = "LOCAL";
  door.baudRate = 1;
  door.graphicsMode = graphics;
  door.userName = "SAM SYSOP";
  door.firstName = "SAM";
  door.lastName = "SYSOP";
  door.nodeNumber = 1;
  door.currentFore = 7;
  door.highlightColor = 11;
  door.oneValue = 1;
  door.minusOneValue = -1;
  door.inputTimeoutSeconds = 300;
  for (int c = 1; c <= 255; ++c) door.inputCharSet += static_cast<char>(c);
  door.chatCharSet = door.inputCharSet;
  // An hour left from noon.
  door.endMinute = 13 * 60;
  door.timeLeft = 60;
  door.timeOnText = "12:00";
  app.ansiAtStart = graphics;
  app.localKeys = true;
}

void AppFixture::Type(const std::string& keys) {
  for (char c : keys) pc::BiosPushKey(static_cast<uint8_t>(c));
}

void AppFixture::TypeWhenShown(const std::string& text, const std::string& keys) {
  script_.When(text, [keys] { Type(keys); });
}

void AppFixture::TypeWhenShownWithout(const std::string& text, const std::string& absent,
                                      const std::string& keys) {
  script_.WhenWithout(text, absent, [keys] { Type(keys); });
}

std::string AppFixture::SourceDir() const {
  const char* source = std::getenv("VOXA_SOURCE_DIR");
  return source && *source ? source : oldCwd_;
}

void AppFixture::CopySamples() {
  std::filesystem::copy(
      std::filesystem::path(SourceDir()) / "samples", dir_,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void AppFixture::Watch(const std::string& text, bool& seen) {
  seen = false;
  script_.When(text, [&seen] { seen = true; });
}

int AppFixture::ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

std::string AppFixture::Row(int row) {
  std::string s;
  for (int col = 1; col <= 80; ++col)
    s += static_cast<char>(
        pc::PeekByte(pc::kVideoSegColour, static_cast<uint16_t>(((row - 1) * 80 + col - 1) * 2)));
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string AppFixture::Screen() {
  std::string all;
  int lastUsed = 0;
  for (int row = 1; row <= 23; ++row)
    if (!Row(row).empty()) lastUsed = row;
  for (int row = 1; row <= lastUsed; ++row) all += Row(row) + (row < lastUsed ? "\n" : "");
  return all;
}
