#include "tests/door/input_fixture.h"

#include <cmath>
#include <string_view>

#include "door/core/door_state.h"
#include "door/io/output.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "platform/devices/memory.h"
#include "platform/lines/line_config.h"
#include "platform/machine/bios.h"

void InputFixture::SetUp() {
  DoorFixture::SetUp();
  DefineWindows();
  MakeLocalCaller();
  door.timeCheckFlag = "Y";
  SetTimeLeft(60);
}

void InputFixture::TearDown() {
  if (pumpAdded_) pc::RemovePump(&script_);
  if (remote_) TakeCallerOffLine();
  DoorFixture::TearDown();
}

void InputFixture::AddPumpOnce() {
  if (!pumpAdded_) pc::AddPump(&script_);
  pumpAdded_ = true;
}

void InputFixture::AfterSeconds(double seconds, std::function<void()> action) {
  AddPumpOnce();
  script_.After(seconds, std::move(action));
}

void InputFixture::OnScreen(const std::string& text, std::function<void()> action) {
  AddPumpOnce();
  script_.When([text] { return Shows(text); }, std::move(action));
}

void InputFixture::When(std::function<bool()> condition, std::function<void()> action) {
  AddPumpOnce();
  script_.When(std::move(condition), std::move(action));
}

void InputFixture::NoteWhenShown(const std::string& text, double& when) {
  when = -1;
  // Looked for at every safe point: a check once per step of the clock noted the moment up to
  // a tick late, which crosses into the next second often enough to fail a test.
  When([text] { return Shows(text); }, [this, &when] { when = Now(); });
}

void InputFixture::ClearScreenForTest() {
  int16_t err = 0;
  WinClear(1, err);
}

void InputFixture::Cursor(int& row, int& col) {
  int16_t r = 0, c = 0, err = 0;
  WinGetCursor(1, r, c, err);
  row = r;
  col = c;
}

void InputFixture::MakeRemoteCaller() {
  PutCallerOnLine(line_);
  remote_ = true;
}

std::string InputFixture::Received() {
  WaitOutputDrained();
  for (int i = 0; i < 100; ++i) pc::SafePoint();  // the UART hands its last byte over
  return line_.TakeOutput();
}

void InputFixture::SetTimeLeft(int minutes) {
  int now = int(std::floor(Now() / 60));
  door.endMinute = float((now + minutes) % 1440);
  door.timeLeft = float(minutes);
}

void InputFixture::Type(const std::string& text) {
  ASSERT_LE(int(text.size()), pc::BiosKeyRoom()) << "use TypeAhead";
  DoorFixture::Type(text);
}

void InputFixture::TypeAhead(const std::string& text) {
  AddPumpOnce();
  script_.QueueKeys(text);
}

void InputFixture::PressExtended(uint8_t scan) {
  pc::BiosPushKey(uint16_t(scan << 8));
}

bool InputFixture::Shows(const std::string& text) {
  const uint8_t* cells = pc::MemoryAt(pc::kVideoSegColour, 0);
  char row[pc::kScreenCols];
  for (int r = 0; r < 23; ++r) {
    for (int c = 0; c < pc::kScreenCols; ++c) row[c] = char(cells[(r * pc::kScreenCols + c) * 2]);
    if (std::string_view(row, sizeof row).find(text) != std::string_view::npos) return true;
  }
  return false;
}

int InputFixture::Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

void InputFixture::Find(const std::string& text, int& row, int& col) {
  for (row = 1; row <= 23; ++row) {
    size_t at = RowText(row).find(text);
    if (at != std::string::npos) {
      col = int(at) + 1;
      return;
    }
  }
  row = 0;
  col = 0;
}

double InputFixture::Now() {
  pc::DateTime t = Clock().Now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}
