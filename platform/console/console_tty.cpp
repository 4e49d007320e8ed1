#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/console_keys.h"
#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/signals.h"
#include "platform/machine/world.h"

namespace pc {
namespace {

constexpr size_t kReadChunk = 512;
constexpr size_t kMaxPendingKeys = 4096;
constexpr uint64_t kInputCheckMs = 1;
constexpr int kWriteStallMs = 1000;

bool NamesUtf8(const char* value) {
  std::string v;
  for (const char* p = value; *p; ++p) v.push_back(char(std::tolower(uint8_t(*p))));
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// What the signal path needs to put the terminal back, in plain storage.
struct EmergencyState {
  volatile sig_atomic_t armed = 0;
  int in = -1, out = -1;
  bool rawSet = false;
  termios saved{};
  char finish[64] = {};
  size_t finishLen = 0;
};
EmergencyState emergency;

// Counts SIGWINCH: the console notices a new count at its next safe point (the signal also
// wakes the platform from its poll).
volatile sig_atomic_t windowChanges = 0;
void NoteWindowChange(int) {
  windowChanges = windowChanges + 1;
}

void EmergencyRestore() {
  if (!emergency.armed) return;
  emergency.armed = 0;
  if (emergency.out >= 0 && emergency.finishLen > 0) {
    ssize_t ignored = ::write(emergency.out, emergency.finish, emergency.finishLen);
    (void)ignored;
  }
  if (emergency.rawSet) ::tcsetattr(emergency.in, TCSANOW, &emergency.saved);
}

class TtyConsole : public Pump {
 public:
  bool Attach(int in, int out, ConsoleCharset charset) {
    if (out < 0 || ::fcntl(out, F_GETFL) < 0) return false;
    in_ = in;
    out_ = out;
    broken_ = false;
    renderer_.SetCharset(charset);
    decoder_.SetUtf8(charset == ConsoleCharset::Utf8);
    bells_ = BiosBells();
    soundings_ = Speaker().soundings;
    fixedRows_ = fixedCols_ = 0;
    noticeGiven_ = false;
    TakeTerminal();
    AddPump(this);
    DosAtExit(&AtExit, this);
    attached_ = true;
    Repaint();
    return true;
  }

  // The size of a terminal that cannot be asked (a socket client says its own).
  void SetFixedSize(int rows, int cols) {
    fixedRows_ = rows;
    fixedCols_ = cols;
    ReadSize();
  }

  // The terminal given back as it was; the rest is set afresh at the next attach.
  void Reset() { Detach(); }

  void Detach(bool leaveFrame = false) {
    if (!attached_) return;
    Repaint();
    GiveTerminal();
    if (leaveFrame) PaintOnOwnScreen();
    RemovePump(this);
    DosRemoveAtExit(&AtExit, this);
    attached_ = false;
    in_ = out_ = -1;
    pending_.clear();
  }

  void Suspend() {
    if (!attached_ || suspended_) return;
    Repaint();
    GiveTerminal();
    suspended_ = true;
  }

  void Resume() {
    if (!attached_ || !suspended_) return;
    suspended_ = false;
    TakeTerminal();
    Repaint();
  }

  bool Attached() const { return attached_; }
  ConsoleCharset Charset() const { return renderer_.Charset(); }
  void Invalidate() { renderer_.Invalidate(); }

  bool Service() override {
    if (suspended_) return false;
    bool moved = false;
    if (seenChanges_ != windowChanges) {
      seenChanges_ = windowChanges;
      ReadSize();
      moved = true;
    }
    moved |= ReadKeys();
    FeedBios();
    uint64_t now = SteadyMs();
    if (now - lastPaint_ >= uint64_t(kConsoleRepaintMs)) Repaint();
    return moved;
  }

  int PollFds(pollfd* fds, int max) override {
    if (suspended_ || in_ < 0 || max < 1) return 0;
    fds[0] = pollfd{in_, POLLIN, 0};
    return 1;
  }

  void PollResult(const pollfd* fds, int count) override {
    if (count > 0 && fds[0].revents) lastInput_ = 0;  // keys came: read them at once
  }

  int NextDeadlineMs() override { return decoder_.MsUntilTimeout(SteadyMs()); }

  void BeforeBlock() override {
    if (!suspended_) Repaint();
  }

  void Repaint() {
    if (!attached_ || suspended_ || broken_) return;
    lastPaint_ = SteadyMs();
    std::string out;
    if (cleared_) {
      // The frame is painted afresh on a terminal of a new size: nothing old may stay.
      out += "\x1b[0m\x1b[2J";
      cleared_ = false;
    }
    RenderFrame(out);
    if (renderer_.Smaller() && !noticeGiven_) {
      noticeGiven_ = true;
      out += renderer_.Notice(" Terminal " + std::to_string(cols_) + "x" + std::to_string(rows_) +
                              " is smaller than the door's 80x25 screen: the top rows of the "
                              "caller's window are not shown ");
    }
    uint64_t bells = BiosBells() + Speaker().soundings;
    if (bells != bells_ + soundings_) out += '\a';
    bells_ = BiosBells();
    soundings_ = Speaker().soundings;
    WriteAll(out);
  }

 private:
  static void AtExit(void* self) { static_cast<TtyConsole*>(self)->Detach(); }

  void RenderFrame(std::string& out) {
    const uint8_t* cells =
        MemoryView(BiosVideoSegment(), BiosActivePageOffset(), kScreenRows * kScreenCols * 2);
    // Read straight from the data area: a BIOS call here would be a safe point inside a pump.
    uint8_t page = PeekByte(kBiosDataSeg, kBdaActivePage) & 7;
    uint16_t pos = PeekWord(kBiosDataSeg, uint16_t(kBdaCursorPos + page * 2));
    renderer_.Render(cells, pos >> 8, pos & 0xFF, out);
  }

  void TakeTerminal() {
    rawSet_ = false;
    if (in_ >= 0 && ::isatty(in_) && ::tcgetattr(in_, &saved_) == 0) {
      termios raw = saved_;
      ::cfmakeraw(&raw);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      rawSet_ = ::tcsetattr(in_, TCSANOW, &raw) == 0;
    }
    std::string finish = renderer_.Finish();
    emergency.in = in_;
    emergency.out = out_;
    emergency.rawSet = rawSet_;
    emergency.saved = saved_;
    emergency.finishLen = std::min(finish.size(), sizeof emergency.finish);
    std::memcpy(emergency.finish, finish.data(), emergency.finishLen);
    emergency.armed = 1;
    renderer_.Invalidate();
    WriteAll(renderer_.Start());
    seenChanges_ = windowChanges;
    ReadSize();
  }

  void ReadSize() {
    winsize size{};
    int rows = fixedRows_, cols = fixedCols_;
    if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      rows = size.ws_row, cols = size.ws_col;
    if (rows <= 0 || cols <= 0) rows = kScreenRows, cols = kScreenCols;
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    renderer_.SetTerminalSize(rows, cols);
    cleared_ = true;
  }

  // After the terminal was given back: the frame once more, on the screen a shell sees, with
  // the cursor where the BIOS cursor is.
  void PaintOnOwnScreen() {
    if (broken_) return;
    renderer_.Invalidate();
    std::string out = "\x1b[?7l\x1b[0m\x1b[2J\x1b[H";
    RenderFrame(out);
    out += "\x1b[0m\x1b[?7h\x1b[?25h";
    WriteAll(out);
  }

  void GiveTerminal() {
    emergency.armed = 0;
    WriteAll(renderer_.Finish());
    if (rawSet_) ::tcsetattr(in_, TCSANOW, &saved_);
    rawSet_ = false;
  }

  bool ReadKeys() {
    uint64_t now = SteadyMs();
    std::vector<uint16_t> keys;
    bool read = false;
    if (in_ >= 0 && now - lastInput_ >= kInputCheckMs) {
      lastInput_ = now;
      pollfd p{in_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        uint8_t buf[kReadChunk];
        ssize_t n = ::read(in_, buf, sizeof buf);
        if (n > 0) {
          decoder_.Feed(buf, size_t(n), now, keys);
          read = true;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          in_ = -1;  // the keyboard is gone; the screen may still be there
          DescriptorsChanged();
        }
      }
    }
    // Only a terminal that stayed quiet until now can end a sequence by its timeout.
    if (!read) decoder_.Tick(now, keys);
    for (uint16_t k : keys) {
      if (pending_.size() < kMaxPendingKeys) pending_.push_back(k);
    }
    return !keys.empty();
  }

  // Keys wait here while the BIOS buffer is full, so a paste is not cut to 15 keys.
  void FeedBios() {
    while (!pending_.empty() && BiosKeyRoom() > 0) {
      BiosPushKey(pending_.front());
      pending_.pop_front();
    }
  }

  void WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (!broken_ && done < bytes.size()) {
      ssize_t n = ::write(out_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{out_, POLLOUT, 0};
        if (::poll(&p, 1, kWriteStallMs) <= 0) broken_ = true;
      } else {
        broken_ = true;  // the terminal went away: carry on headless
      }
    }
  }

  int in_ = -1, out_ = -1;
  bool attached_ = false, suspended_ = false, broken_ = false, rawSet_ = false;
  termios saved_{};
  ScreenRenderer renderer_;
  KeyDecoder decoder_;
  std::deque<uint16_t> pending_;
  uint64_t lastPaint_ = 0, lastInput_ = 0;
  uint64_t bells_ = 0, soundings_ = 0;
  int rows_ = kScreenRows, cols_ = kScreenCols, fixedRows_ = 0, fixedCols_ = 0;
  sig_atomic_t seenChanges_ = 0;
  bool cleared_ = false, noticeGiven_ = false;
};

TtyConsole& TheConsole() {
  return The<TtyConsole, ResetOrder::Console>();
}

void RestoreAtProcessEnd() {
  EmergencyRestore();
}

std::terminate_handler previousTerminate = nullptr;
void RestoreOnTerminate() {
  EmergencyRestore();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void InstallLastResorts() {
  static bool done = false;
  if (done) return;
  done = true;
  std::atexit(&RestoreAtProcessEnd);
  previousTerminate = std::set_terminate(&RestoreOnTerminate);
  SetEmergencyRestore(&EmergencyRestore);
  struct sigaction winch {};
  winch.sa_handler = NoteWindowChange;
  ::sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, nullptr);
}

}  // namespace

ConsoleCharset ConsoleCharsetFromEnvironment() {
  if (const char* set = std::getenv("VOXA_CONSOLE_CHARSET")) {
    std::string v = set;
    if (v == "utf8" || v == "UTF8" || v == "utf-8" || v == "UTF-8") return ConsoleCharset::Utf8;
    if (v == "cp437" || v == "CP437") return ConsoleCharset::Cp437;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return NamesUtf8(value) ? ConsoleCharset::Utf8 : ConsoleCharset::Cp437;
  }
  return ConsoleCharset::Cp437;
}

bool ConsoleAttach(int in, int out) {
  return ConsoleAttach(in, out, ConsoleCharsetFromEnvironment());
}

bool ConsoleAttach(int in, int out, ConsoleCharset charset) {
  InstallLastResorts();
  TheConsole().Detach();
  return TheConsole().Attach(in, out, charset);
}

void ConsoleHeadless() {
  TheConsole().Detach();
}
void ConsoleDetach() {
  TheConsole().Detach();
}
void ConsoleDetachLeavingFrame() {
  TheConsole().Detach(true);
}
bool ConsoleAttached() {
  return TheConsole().Attached();
}
ConsoleCharset ConsoleCurrentCharset() {
  return TheConsole().Charset();
}
void ConsoleRepaint() {
  TheConsole().Repaint();
}
void ConsoleSetTerminalSize(int rows, int cols) {
  TheConsole().SetFixedSize(rows, cols);
}
void ConsoleInvalidate() {
  TheConsole().Invalidate();
}
void ConsoleSuspend() {
  TheConsole().Suspend();
}
void ConsoleResume() {
  TheConsole().Resume();
}

}  // namespace pc
