// A sysop's terminal for the door: a pseudo-terminal whose slave the door is given as its
// console (VOXA_CONSOLE_TTY), with what arrives on it shown in a terminal emulator.
#pragma once
#include <memory>
#include <string>

#include "tests/support/platform/pty.h"
#include "tests/support/platform/vterm_screen.h"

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
  // The terminal's window takes a new size (the program is told by SIGWINCH); the emulator
  // starts empty at that size, as the program is to paint it afresh.
  void Resize(int rows, int cols);
  // Rows 1.. as UTF-8 text, trailing blanks removed.
  std::string Row(int row) const { return screen_->RowTrimmed(row - 1); }
  std::string Text() const;
  const VtermScreen& Screen() const { return *screen_; }
  // Every byte that arrived.
  const std::string& All() const { return all_; }

 private:
  Pty pty_;
  std::unique_ptr<VtermScreen> screen_;
  std::string all_;
  void Feed(const std::string& bytes) {
    all_ += bytes;
    screen_->Feed(bytes);
  }
};

}  // namespace test
