#include "tests/support/platform/console_pty.h"

#include <stdlib.h>
#include <sys/ioctl.h>

#include <chrono>

namespace test {
namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ConsolePty::ConsolePty(int rows, int cols)
    : pty_(rows, cols), screen_(std::make_unique<VtermScreen>(rows, cols)) {}

void ConsolePty::Resize(int rows, int cols) {
  Drain(50);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(pty_.Master(), TIOCSWINSZ, &size);
  screen_ = std::make_unique<VtermScreen>(rows, cols);
}

std::string ConsolePty::Path() const {
  const char* name = ptsname(pty_.Master());
  return name ? name : "";
}

bool ConsolePty::WaitForText(const std::string& text, double timeoutSeconds) {
  double deadline = Now() + timeoutSeconds;
  while (Text().find(text) == std::string::npos) {
    if (Now() > deadline) return false;
    Feed(pty_.Drain(20));
  }
  return true;
}

void ConsolePty::Drain(int quietMs) {
  Feed(pty_.Drain(quietMs));
}

std::string ConsolePty::Text() const {
  std::string text;
  for (int r = 1; r <= screen_->Rows(); ++r) text += Row(r) + "\n";
  return text;
}

}  // namespace test
