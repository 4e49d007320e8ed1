// An in-process door for the application tests: the door fixture with an empty AppState, both
// windows defined, and a script that acts on what the screen shows.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/door/door_fixture.h"
#include "tests/support/platform/script_pump.h"

// Steps that happen while the door runs, checked at every safe point: each waits until window
// 1 shows its text, then acts (types, or just notes that the text was seen).
class ScreenScript : public ScriptPump {
 public:
  void When(const std::string& text, std::function<void()> action);
  // The same, once text shows while `absent` does not (tells a redrawn screen from the last).
  void WhenWithout(const std::string& text, const std::string& absent,
                   std::function<void()> action);
};

class AppFixture : public DoorFixture {
 protected:
  AppFixture() : DoorFixture("voxa_app") {}
  void SetUp() override;
  void TearDown() override;

  // Lines joined with CR LF, each line ended.
  static std::string Lines(std::initializer_list<std::string> lines);

  // A local caller as the local login leaves it; graphics 1 = ANSI, 0 = plain text.
  void MakeLocalCaller(float graphics = 1);
  // The same caller on COM1, a simulated line: single keys come from the line.
  void MakeRemoteCaller(float graphics = 1);
  pc::SimLine& Line() { return line_; }
  // Types keys once the screen shows text (keys typed earlier could be taken by a listing).
  void TypeWhenShown(const std::string& text, const std::string& keys);
  void TypeWhenShownWithout(const std::string& text, const std::string& absent,
                            const std::string& keys);
  // Copies the sample installation of the source tree into the working directory.
  void CopySamples();
  // Notes whether the screen showed text at any safe point from now on.
  void Watch(const std::string& text, bool& seen);
  ScreenScript& Script() { return script_; }

 private:
  ScreenScript script_;
  pc::SimLine line_;
  bool remote_ = false;
};
