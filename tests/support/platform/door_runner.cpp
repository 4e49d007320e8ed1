#include "tests/support/platform/door_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/console/cp437.h"
#include "tests/support/platform/installation.h"
#include "tests/support/platform/vterm_screen.h"

namespace fs = std::filesystem;

namespace {

std::string EnvDir(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// What a BBS caller's terminal makes of the line: code page 437 characters, and a form feed
// that clears the screen and homes the cursor.
std::string AsCallerTerminal(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\f') {
      out += "\x1b[2J\x1b[H";
    } else {
      out += pc::Cp437ToUtf8(std::string(1, c));
    }
  }
  return out;
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DoorRunner::DoorRunner() : screen_(std::make_unique<test::VtermScreen>()) {
  std::string templ = (fs::temp_directory_path() / "voxa_e2e_XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = ownDir_ = templ;
  CopySampleInstallation(EnvDir("VOXA_SOURCE_DIR", "."), dir_);
}

DoorRunner::~DoorRunner() {
  Kill();
  if (master_ >= 0) close(master_);
  std::error_code ec;
  fs::remove_all(ownDir_, ec);
}

void DoorRunner::ShareDirectory(const DoorRunner& other, const std::string& tag) {
  dir_ = other.dir_;
  errName_ = "stderr-" + tag + ".txt";
}

void DoorRunner::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string DoorRunner::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void DoorRunner::RemoveFile(const std::string& name) {
  fs::remove(dir_ + "/" + name);
}

std::string DoorRunner::DoorSys(const std::string& userName, bool ansi, int minutesLeft) {
  const std::string lines[] = {"COM1:",
                               "38400",
                               "8",
                               "1",
                               "N",
                               "Y",
                               "N",
                               "Y",
                               "Y",
                               userName,
                               "SPRINGFIELD, IL",
                               "555-555-0101",
                               "555-555-0102",
                               "SECRET",
                               "30",
                               "12",
                               "12/21/26",
                               std::to_string(minutesLeft * 60),
                               std::to_string(minutesLeft),
                               ansi ? "GR" : "NG",
                               "24",
                               "N",
                               "1,2",
                               "1",
                               "12/31/99",
                               "42",
                               "Z",
                               "3",
                               "7",
                               "0",
                               "1024"};
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

void DoorRunner::UseAds(const std::string& adText) {
  WriteFile("voxatxt.srt", adText);
  std::string command = ProgramShellCommand("voxaidx") + " '" + dir_ + "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("voxaidx failed");
}

void DoorRunner::UseDropFile(const std::string& dropName) {
  WriteFile("DOOR.CFG", dropName + "\r\nHarbor Lights BBS\r\nDana\r\nWhitfield\r\n");
}

void DoorRunner::SetEnv(const std::string& name, const std::string& value) {
  env_.emplace_back(name, value);
}

void DoorRunner::Start(const std::vector<std::string>& args) {
  // A door that ended can be started again in the same installation.
  if (master_ >= 0) close(master_);
  master_ = -1;
  exited_ = false;
  exitCode_ = -1;
  received_.clear();
  screen_ = std::make_unique<test::VtermScreen>();
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  // The caller's line is 8-bit clean from the first byte, as a BBS hands it
  // over.
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);

  std::string errPath = dir_ + "/" + errName_;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    close(master_);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
    if (childSetup_) childSetup_();
    ExecProgram("voxa", args);
    _exit(127);
  }
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void DoorRunner::Type(const std::string& bytes) {
  size_t done = 0;
  double deadline = Now() + 5;
  while (done < bytes.size() && Now() < deadline) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      Pump(10);
    }
  }
}

// Moves what the door sent into the terminal; false once the line is closed.
bool DoorRunner::Pump(int timeoutMs) {
  if (master_ < 0) return false;
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) {
    std::string bytes(buf, static_cast<size_t>(n));
    received_ += bytes;
    screen_->Feed(utf8_ ? bytes : AsCallerTerminal(bytes));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  return false;  // EIO: the door closed its side
}

void DoorRunner::WaitForQuiet(double seconds) {
  double deadline = Now() + 5;
  size_t seen = received_.size();
  double quietSince = Now();
  while (Now() < deadline && Now() - quietSince < seconds) {
    if (!Pump(20)) return;
    if (received_.size() != seen) seen = received_.size(), quietSince = Now();
  }
}

bool DoorRunner::WaitFor(const std::function<bool()>& done, double timeoutSeconds) {
  double deadline = Now() + timeoutSeconds;
  while (!done()) {
    if (Now() > deadline) return false;
    if (!Pump(20) && !done()) return false;
  }
  return true;
}

bool DoorRunner::WaitForText(const std::string& text, double timeoutSeconds) {
  return WaitFor([&] { return ScreenText().find(text) != std::string::npos; }, timeoutSeconds);
}

bool DoorRunner::WaitForSent(const std::string& text, int times, double timeoutSeconds) {
  return WaitFor([&] { return CountSent(text) >= times; }, timeoutSeconds);
}

std::string DoorRunner::ReceivedText() const {
  enum class State { Text, Escape, Csi };
  State state = State::Text;
  std::string text;
  for (char c : received_) {
    switch (state) {
      case State::Text:
        if (c == '') {
          state = State::Escape;
        } else {
          text += c;
        }
        break;
      case State::Escape:
        state = c == '[' ? State::Csi : State::Text;
        break;
      case State::Csi:
        if (c >= 0x40 && c <= 0x7e) state = State::Text;
        break;
    }
  }
  return text;
}

int DoorRunner::CountSent(const std::string& text) const {
  std::string all = ReceivedText();
  int count = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
  return count;
}

int DoorRunner::WaitForExit(double timeoutSeconds) {
  double deadline = Now() + timeoutSeconds;
  while (!exited_ && Now() < deadline) {
    bool open = Pump(20);
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Whatever is still in the terminal's buffer reached the caller before
      // the end.
      double drainUntil = Now() + 1;
      while (Now() < drainUntil && Pump(20)) {
      }
    } else if (!open) {
      usleep(10000);
    }
  }
  if (!exited_) {
    Kill();
    return -1;
  }
  return exitCode_;
}

void DoorRunner::Kill() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
  }
}

std::string DoorRunner::Row(int row) const {
  std::string text = screen_->Row(row - 1);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string DoorRunner::ScreenText() const {
  std::string all;
  for (int row = 1; row <= 25; ++row) all += Row(row) + "\n";
  return all;
}

termios DoorRunner::TerminalModes() const {
  // Both ends of a pseudo-terminal share one set of modes.
  termios modes{};
  tcgetattr(master_, &modes);
  return modes;
}

std::string DoorRunner::ErrorOutput() const {
  return ReadFile(errName_);
}
