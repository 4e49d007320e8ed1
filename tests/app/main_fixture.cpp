#include "tests/app/main_fixture.h"

#include <filesystem>

#include "app/app_state.h"
#include "door/core/door_state.h"
#include "tests/support/platform/installation.h"

void ScreenScript::When(const std::string& text, std::function<void()> action) {
  WhenWithout(text, "", std::move(action));
}

void ScreenScript::WhenWithout(const std::string& text, const std::string& absent,
                               std::function<void()> action) {
  ScriptPump::When(
      [text, absent] {
        std::string screen = DoorFixture::Screen();
        return screen.find(text) != std::string::npos &&
               (absent.empty() || screen.find(absent) == std::string::npos);
      },
      std::move(action));
}

void AppFixture::SetUp() {
  DoorFixture::SetUp();
  DefineWindows();
  pc::AddPump(&script_);
}

void AppFixture::TearDown() {
  pc::RemovePump(&script_);
  if (remote_) TakeCallerOffLine();
  DoorFixture::TearDown();
}

std::string AppFixture::Lines(std::initializer_list<std::string> lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

void AppFixture::MakeLocalCaller(float graphics) {
  DoorFixture::MakeLocalCaller();
  door.graphicsMode = graphics;
  // An hour left from noon.
  door.endMinute = 13 * 60;
  app.ansiAtStart = graphics;
  app.localKeys = true;
}

void AppFixture::MakeRemoteCaller(float graphics) {
  MakeLocalCaller(graphics);
  PutCallerOnLine(line_);
  remote_ = true;
  app.localKeys = false;
}

void AppFixture::TypeWhenShown(const std::string& text, const std::string& keys) {
  script_.When(text, [keys] { Type(keys); });
}

void AppFixture::TypeWhenShownWithout(const std::string& text, const std::string& absent,
                                      const std::string& keys) {
  script_.WhenWithout(text, absent, [keys] { Type(keys); });
}

void AppFixture::CopySamples() {
  CopySampleInstallation(SourceDir(), Dir());
}

void AppFixture::Watch(const std::string& text, bool& seen) {
  seen = false;
  script_.When(text, [&seen] { seen = true; });
}
