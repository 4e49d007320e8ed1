// An in-process door for tests: empty DoorState, power-on memory, no windows, a manual clock,
// an empty command line, and a fresh temporary directory that is the working directory for the
// length of the test (so command lines name files the way a BBS would: "DOOR.CFG LOCAL"), and
// VOXA_CONSOLE_TTY=none so that start-up leaves the console headless.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  pc::ManualClock& Clock() { return *clock_; }
  // Today's date is kept; only the time of day changes.
  void SetTime(int hour, int minute, double second = 0);

  const std::string& Dir() const { return dir_; }
  // Writes bytes as they are (no line-end translation); returns the full path.
  std::string WriteFile(const std::string& name, const std::string& bytes);
  // The four-line door configuration file, lines ended by CR LF; returns the full path.
  std::string WriteDoorConfig(const std::string& name, const std::string& dropPath,
                              const std::string& board = "TEST BBS",
                              const std::string& first = "SAM", const std::string& last = "SYSOP");
  void SetCommandLine(const std::string& line);

  // Runs body; the exit code when it ended the program (pc::ProgramExit), -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& body);
  int RunStartup();

  // Both windows as start-up defines them, and a local ANSI caller with the defaults of
  // start-up, without running start-up.
  void DefineWindows();
  void MakeLocalCaller();

 public:
  // Text memory of page 0 of the colour segment, at 1-based screen positions.
  static uint8_t CharAt(int row, int col);
  static uint8_t AttrAt(int row, int col);
  static std::string RowText(int row, int from = 1, int to = 80);

 private:
  pc::ManualClock* clock_ = nullptr;
  std::string dir_;
  std::string oldCwd_;
};
