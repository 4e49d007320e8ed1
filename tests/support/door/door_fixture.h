// An in-process door for tests: empty DoorState, power-on memory, no windows, no keys, a manual
// clock at noon, an empty command line, and a fresh temporary directory that is the working
// directory for the length of the test (so command lines name files the way a BBS would:
// "DOOR.CFG LOCAL"), and VOXA_CONSOLE_TTY=none so that start-up leaves the console headless.
// The door, application and input fixtures build on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/lines/line_sim.h"
#include "platform/machine/clock.h"

class DoorFixture : public ::testing::Test {
 protected:
  // The temporary directory is named <dirPrefix>_XXXXXX.
  explicit DoorFixture(const char* dirPrefix = "voxa_door") : dirPrefix_(dirPrefix) {}
  void SetUp() override;
  void TearDown() override;

  pc::ManualClock& Clock() { return *clock_; }
  // Today's date is kept; only the time of day changes.
  void SetTime(int hour, int minute, double second = 0);

  const std::string& Dir() const { return dir_; }
  // The source tree: VOXA_SOURCE_DIR, else the tree this fixture was built from.
  static std::string SourceDir();
  // Writes bytes as they are (no line-end translation); returns the full path.
  std::string WriteFile(const std::string& name, const std::string& bytes);
  // The four-line door configuration file, lines ended by CR LF; returns the full path.
  std::string WriteDoorConfig(const std::string& name, const std::string& dropPath,
                              const std::string& board = "TEST BBS",
                              const std::string& first = "SAM", const std::string& last = "SYSOP");
  void SetCommandLine(const std::string& line);
  // Local keystrokes into the BIOS keyboard buffer (keys past its room are lost).
  static void Type(const std::string& keys);

  // Runs body; the exit code when it ended the program (pc::ProgramExit), -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& body);
  int RunStartup();

  // Both windows as start-up defines them, and a local ANSI caller with the defaults of
  // start-up, without running start-up.
  void DefineWindows();
  void MakeLocalCaller();
  // The caller on COM1 at 2400 bps on a simulated line: the UART at 3F8h on that line, the
  // port opened, the line fields of DoorState set. TakeCallerOffLine closes and removes it.
  static void PutCallerOnLine(pc::SimLine& line);
  static void TakeCallerOffLine();
  // Whether a byte queued for the open port 1 while the line's CTS is low waits for CTS to
  // rise: CTS flow control, seen from the line. The byte has gone out and been taken off the
  // line after.
  static bool WaitsForCts(pc::SimLine& line);

 public:
  // Text memory of page 0 of the colour segment, at 1-based screen positions.
  static uint8_t CharAt(int row, int col);
  static uint8_t AttrAt(int row, int col);
  static std::string RowText(int row, int from = 1, int to = 80);
  // A row without trailing blanks.
  static std::string Row(int row);
  // Window 1 (rows 1-23), each row without trailing blanks, rows joined by '\n' and empty rows
  // at the end left out.
  static std::string Screen();

 private:
  const char* dirPrefix_;
  pc::ManualClock* clock_ = nullptr;
  std::string dir_;
  std::string oldCwd_;
};
