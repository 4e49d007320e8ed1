// A sysop's terminal for the door: a pseudo-terminal whose slave the door is given as its
// console (VOXA_CONSOLE_TTY), with what arrives on it shown in a terminal emulator.
#pragma once
#include <string>

#include "tests/support/pty.h"
#include "tests/support/vterm_screen.h"

namespace test {

class ConsolePty {
 public:
  ConsolePty(int rows = 25, int cols = 80);

  // The slave's name, for VOXA_CONSOLE_TTY.
  std::string Path() const;
  // Reads what arrives until the screen shows text; false after the timeout.
  bool WaitForText(const std::string& text, double timeoutSeconds = 10);
  // Types bytes as the terminal's keyboard would.
  void Type(const std::string& bytes) { pty_.Type(bytes); }
  // Reads until nothing arrived for quietMs.
  void Drain(int quietMs = 100);
  // Rows 1.. as UTF-8 text, trailing blanks removed.
  std::string Row(int row) const { return screen_.RowTrimmed(row - 1); }
  std::string Text() const;
  const VtermScreen& Screen() const { return screen_; }

 private:
  Pty pty_;
  VtermScreen screen_;
};

}  // namespace test
