// Runs the real door binary as a BBS would: in a temporary copy of the sample
// installation, with the caller's line on its standard input/output through a
// pseudo-terminal. What the caller receives is fed into a real terminal
// emulator (80x25), so tests assert what the caller's screen shows.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {
class VtermScreen;
}

class DoorRunner {
 public:
  // Copies samples/ of the source tree (VOXA_SOURCE_DIR) into a fresh temporary
  // directory.
  DoorRunner();
  ~DoorRunner();
  DoorRunner(const DoorRunner&) = delete;
  DoorRunner& operator=(const DoorRunner&) = delete;

  const std::string& Dir() const { return dir_; }
  // Runs in other's installation directory instead of a copy of its own (two nodes of one
  // installation); its standard error goes to stderr-<tag>.txt there.
  void ShareDirectory(const DoorRunner& other, const std::string& tag);
  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name) const;
  void RemoveFile(const std::string& name);
  // A DOOR.SYS for a remote caller on COM1 (the port behind standard
  // input/output).
  static std::string DoorSys(const std::string& userName, bool ansi, int minutesLeft);
  // Installs this ad text (one ad a line, CR LF) with an index built by the sysop's tool.
  void UseAds(const std::string& adText);
  // Points DOOR.CFG at dropName in the installation directory.
  void UseDropFile(const std::string& dropName);

  // An environment variable for the door (before Start).
  void SetEnv(const std::string& name, const std::string& value);
  // The terminal takes UTF-8 instead of code page 437: the sysop's console in local mode.
  void SetTerminalUtf8(bool utf8) { utf8_ = utf8; }

  // Runs in the door's process just before the program starts (limits, blocked signals,
  // system-call filters); it must only make system calls.
  void SetChildSetup(std::function<void()> setup) { childSetup_ = std::move(setup); }

  // Starts build/voxa (VOXA_BUILD_DIR) in the installation directory with these
  // arguments; again after the door ended, on a fresh terminal.
  void Start(const std::vector<std::string>& args);
  // The door's process (-1 before Start), e.g. for the signals a BBS sends when it hangs up.
  pid_t Pid() const { return pid_; }
  // The caller's end of the line (non-blocking), for readers that keep up with the door.
  int CallerFd() const { return master_; }
  // Sends bytes as the caller types them.
  void Type(const std::string& bytes);
  // Reads what the door sends until done() holds; false after the timeout or when the door
  // closed the line first.
  bool WaitFor(const std::function<bool()>& done, double timeoutSeconds = 10);
  // Reads what the door sends until the caller's screen shows text; false after
  // the timeout.
  bool WaitForText(const std::string& text, double timeoutSeconds = 10);
  // Reads until the caller has received text (colour and cursor sequences left
  // out) at least `times` times in all; screens that repaint the same texts are
  // told apart this way.
  bool WaitForSent(const std::string& text, int times, double timeoutSeconds = 10);
  // Reads until the door has sent nothing for `seconds`: it has drawn its screen and waits.
  // The ad screen throws away keys typed while it draws, as a caller's typeahead.
  void WaitForQuiet(double seconds = 0.25);
  // Reads until the door ends; its exit code, or -1 when it did not end in time
  // (it is then killed).
  int WaitForExit(double timeoutSeconds = 15);

  // The caller's screen: rows 1-25 as UTF-8 text, trailing blanks removed.
  std::string Row(int row) const;
  std::string ScreenText() const;
  // The caller's terminal itself: cells with their colours, the cursor.
  const test::VtermScreen& Screen() const { return *screen_; }
  // Every byte the caller received, as sent.
  const std::string& Received() const { return received_; }
  // Everything received with the escape sequences taken out.
  std::string ReceivedText() const;
  int CountSent(const std::string& text) const;
  // The terminal's modes as the door left them (raw or restored).
  termios TerminalModes() const;
  // What the door wrote to its standard error.
  std::string ErrorOutput() const;

 private:
  bool Pump(int timeoutMs);
  void Kill();

  std::string dir_, ownDir_;
  std::string errName_ = "stderr.txt";
  std::string received_;
  std::unique_ptr<test::VtermScreen> screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  int exitCode_ = -1;
  bool exited_ = false;
  bool utf8_ = false;
  std::vector<std::pair<std::string, std::string>> env_;
  std::function<void()> childSetup_;
};
