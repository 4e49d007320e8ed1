// An in-process door for the application tests: empty DoorState and AppState, both windows
// defined, a local caller, a manual clock, and a temporary working directory.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/interrupts.h"

// Steps that happen while the door runs, checked at every safe point: each waits until window
// 1 shows its text, then acts (types, or just notes that the text was seen).
class ScreenScript : public pc::Pump {
 public:
  void When(const std::string& text, std::function<void()> action);
  // The same, once text shows while `absent` does not (tells a redrawn screen from the last).
  void WhenWithout(const std::string& text, const std::string& absent,
                   std::function<void()> action);
  bool Done() const { return steps_.empty(); }
  bool Service() override;
  int PollFds(struct pollfd*, int) override { return 0; }

 private:
  struct Step {
    std::string text;
    std::string absent;
    std::function<void()> action;
  };
  std::deque<Step> steps_;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  pc::ManualClock& Clock() { return *clock_; }
  void SetTime(int hour, int minute, double second = 0);
  // Writes bytes as they are (no line-end translation) into the working directory.
  void WriteFile(const std::string& name, const std::string& bytes);
  // Lines joined with CR LF, each line ended.
  static std::string Lines(std::initializer_list<std::string> lines);

  // A local caller as the local login leaves it; graphics 1 = ANSI, 0 = plain text.
  void MakeLocalCaller(float graphics = 1);
  static void Type(const std::string& keys);
  // Types keys once the screen shows text (keys typed earlier could be taken by a listing).
  void TypeWhenShown(const std::string& text, const std::string& keys);
  void TypeWhenShownWithout(const std::string& text, const std::string& absent,
                            const std::string& keys);
  // The source tree: VOXA_SOURCE_DIR, else the directory the test started in (ctest starts
  // tests there).
  std::string SourceDir() const;
  // Copies the sample installation of the source tree into the working directory.
  void CopySamples();
  // Notes whether the screen showed text at any safe point from now on.
  void Watch(const std::string& text, bool& seen);
  ScreenScript& Script() { return script_; }

  // The exit code when body left the program, -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& body);

 public:
  // Window 1 (rows 1-23), each row without trailing blanks, joined by '\n', empty rows at the
  // end left out.
  static std::string Screen();
  static std::string Row(int row);

 private:
  ScreenScript script_;
  pc::ManualClock* clock_ = nullptr;
  std::string dir_;
  std::string oldCwd_;
};
