// An in-process door for the application tests: empty DoorState and AppState, both windows
// defined, a local caller, a manual clock, and a temporary working directory.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/clock.h"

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

  // The exit code when body left the program, -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& body);

  // Window 1 (rows 1-23), each row without trailing blanks, joined by '\n', empty rows at the
  // end left out.
  static std::string Screen();
  static std::string Row(int row);

 private:
  pc::ManualClock* clock_ = nullptr;
  std::string dir_;
  std::string oldCwd_;
};
