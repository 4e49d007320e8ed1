#include "drivers/screen/window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "drivers/screen/beep.h"
#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/machine/bios.h"
#include "platform/machine/interrupts.h"

namespace {

constexpr uint8_t kCr = 0x0D, kLf = 0x0A, kBel = 0x07, kBs = 0x08, kTab = 0x09, kFf = 0x0C;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBlank = ' ';
constexpr uint16_t kEquipVideoMask = 0x30;  // bits 4-5 both set: monochrome 80x25
constexpr uint16_t kStatusOffsetFromCrtc = 6;
constexpr uint8_t kStatusDisplayOff = 0x01;  // horizontal (or vertical) retrace in progress
constexpr int kMaxColourPage = 3;
// A status port that never toggles would hang every write; a real retrace comes long before.
constexpr int kRetracePollLimit = 0x10000;

int Clamp(int v, int lo, int hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

class WindowActions final : public AnsiActions {
 public:
  explicit WindowActions(Window& window) : w_(window) {}
  void Cell(uint8_t ch) override { w_.Cell(ch); }
  void CursorUp(int n) override { w_.CursorUp(n); }
  void CursorDown(int n) override { w_.CursorDown(n); }
  void CursorRight(int n) override { w_.CursorRight(n); }
  void CursorLeft(int n) override { w_.CursorLeft(n); }
  void CursorTo(int row, int col) override { w_.CursorTo(row, col); }
  void SaveCursor() override { w_.SaveCursor(); }
  void RestoreCursor() override { w_.RestoreCursor(); }
  void ClearWindow() override { w_.ClearWindow(); }
  void ClearToEndOfLine() override { w_.ClearToEndOfLine(); }
  void SetWordWrap(bool on) override { w_.SetWordWrap(on); }
  void SetAttribute(uint8_t attribute) override { w_.SetAttribute(attribute); }
  uint8_t Attribute() const override { return w_.Attribute(); }

 private:
  Window& w_;
};

}  // namespace

void Display::Detect() {
  if (screenSegment != kUndetected) return;
  const uint16_t equipment = pc::PeekWord(pc::kBiosDataSeg, pc::kBdaEquipment);
  if ((equipment & kEquipVideoMask) == kEquipVideoMask) {
    screenSegment = pc::kVideoSegMono;
    snowFree = true;
    return;
  }
  screenSegment = pc::kVideoSegColour;
  uint8_t memory = 0, monochrome = 0;
  snowFree = pc::BiosEgaInfo(memory, monochrome);
}

int16_t Window::Define(int16_t page, int16_t top, int16_t left, int16_t bottom, int16_t right,
                       Display& display) {
  s_.page = uint8_t(page);
  s_.top = uint8_t(top - 1);
  s_.left = uint8_t(left - 1);
  s_.bottom = uint8_t(bottom - 1);
  s_.right = uint8_t(right - 1);
  s_.screenWidth = pc::PeekWord(pc::kBiosDataSeg, pc::kBdaScreenColumns);
  display.Detect();
  s_.videoSegment = display.screenSegment;
  s_.retracePort = 0;
  if (s_.videoSegment == pc::kVideoSegMono) {
    s_.page = 0;
    s_.pageOffset = 0;
  } else {
    if (!display.snowFree) {
      s_.retracePort =
          uint16_t(pc::PeekWord(pc::kBiosDataSeg, pc::kBdaCrtcPort) + kStatusOffsetFromCrtc);
    }
    if (s_.page > kMaxColourPage) return kErrBadPage;
    s_.pageOffset = uint16_t(s_.page * pc::kVideoPageBytes);
  }
  Place(s_.top, s_.left);
  SyncBiosCursor();
  return 0;
}

void Window::SetMode(OutputMode mode) {
  s_.mode = mode;
  if (mode == OutputMode::Ansi) s_.parser = AnsiParser{};
}

uint16_t Window::OffsetOf(int row, int col) const {
  return uint16_t(s_.pageOffset + 2 * (row * s_.screenWidth + col));
}

// On a plain CGA, touching video memory outside a retrace shows as snow: wait for the end of
// any retrace under way, then catch the start of the next one with interrupts off so that the
// store lands inside it.
void Window::WaitRetrace() const {
  if (s_.retracePort == 0) return;
  for (int i = 0; i < kRetracePollLimit && (pc::inb(s_.retracePort) & kStatusDisplayOff); ++i) {
  }
  pc::disable();
  for (int i = 0; i < kRetracePollLimit && !(pc::inb(s_.retracePort) & kStatusDisplayOff); ++i) {
  }
  pc::enable();
}

void Window::Store(uint16_t offset, uint8_t ch, uint8_t attr) const {
  WaitRetrace();
  pc::PokeByte(s_.videoSegment, offset, ch);
  pc::PokeByte(s_.videoSegment, uint16_t(offset + 1), attr);
}

uint16_t Window::Load(uint16_t offset) const {
  WaitRetrace();
  return pc::PeekWord(s_.videoSegment, offset);
}

void Window::Place(int row, int col) {
  s_.row = uint8_t(row);
  s_.col = uint8_t(col);
  s_.cursorOffset = OffsetOf(row, col);
}

void Window::SyncBiosCursor() const {
  pc::BiosSetCursor(s_.page, s_.row, s_.col);
}

void Window::MoveCursor(int row, int col) {
  Place(Clamp(row, s_.top, s_.bottom), Clamp(col, s_.left, s_.right));
  SyncBiosCursor();
}

void Window::LineFeed() {
  if (s_.row == s_.bottom) {
    pc::BiosScrollUp(1, s_.attribute, s_.top, s_.left, s_.bottom, s_.right);
    Place(s_.row, s_.col);
  } else {
    Place(s_.row + 1, s_.col);
  }
}

void Window::Tab() {
  const int width = std::max<int>(s_.tabWidth, 1);
  const int next = s_.left + ((s_.col - s_.left) / width + 1) * width;
  if (next > s_.right) {
    Place(s_.row, s_.left);
    LineFeed();
  } else {
    Place(s_.row, next);
  }
}

namespace {

// The bytes that never reach a cell as they are: the window's own control codes and, in ANSI
// mode, the start of a sequence. All lie below a blank, so most bytes are told by one compare.
constexpr bool IsStop(uint8_t b, bool ansi) {
  return b == kCr || b == kLf || b == kBel || b == kBs || b == kTab || b == kFf ||
         (ansi && b == kEsc);
}

// Whether any of the eight bytes of word lies below a blank (bytes of 80h and up never do).
// A run of text is looked at eight bytes a time: one test instead of eight.
constexpr bool AnyBelowBlank(uint64_t word) {
  constexpr uint64_t kEachByte = 0x0101010101010101, kHighBits = 0x8080808080808080;
  return ((word - kEachByte * kBlank) & ~word & kHighBits) != 0;
}

}  // namespace

// The characters from text[at] on that land before the right edge, stored in one go: each
// would be a plain store of the cell and a step to the right. Returns how many were taken.
// Write asks for a run only outside escape sequences and before the right edge.
size_t Window::PlainRun(std::string_view text, size_t at) {
  const bool ansi = s_.mode == OutputMode::Ansi;
  const size_t limit = std::min(size_t(s_.right - s_.col), text.size() - at);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data()) + at;
  const uint16_t offset = s_.cursorOffset;
  // Cell by cell where each store waits for a retrace, or where the cells could wrap around the
  // segment or the end of memory.
  if (s_.retracePort != 0 || offset + 2 * limit > 0x10000 ||
      pc::Linear(s_.videoSegment, offset) + 2 * limit > pc::kMemorySize) {
    size_t n = 0;
    while (n < limit && !(bytes[n] < kBlank && IsStop(bytes[n], ansi))) Cell(bytes[n++]);
    return n;
  }
  uint8_t* cells = pc::MemoryAt(s_.videoSegment, offset, uint32_t(2 * limit));
  const uint8_t attribute = s_.attribute;
  size_t n = 0;
  // Eight characters are paired with the attribute in local storage and stored as one piece.
  for (; n + 8 <= limit; n += 8) {
    uint8_t chunk[8];
    std::memcpy(chunk, bytes + n, sizeof chunk);
    uint64_t word = 0;
    std::memcpy(&word, chunk, sizeof word);
    if (AnyBelowBlank(word)) break;
    uint8_t pairs[16];
    for (size_t i = 0; i < 8; ++i) {
      pairs[2 * i] = chunk[i];
      pairs[2 * i + 1] = attribute;
    }
    std::memcpy(cells + 2 * n, pairs, sizeof pairs);
  }
  for (; n < limit; ++n) {
    const uint8_t b = bytes[n];
    if (b < kBlank && IsStop(b, ansi)) break;
    cells[2 * n] = b;
    cells[2 * n + 1] = attribute;
  }
  s_.cursorOffset = uint16_t(offset + 2 * n);
  s_.col = uint8_t(s_.col + n);
  return n;
}

void Window::Write(std::string_view text, uint8_t beepMode) {
  WindowActions actions(*this);
  for (size_t i = 0; i < text.size(); ++i) {
    // Inside an escape sequence (half of an ANSI screen's bytes) no byte starts a run.
    bool inEscape = s_.mode == OutputMode::Ansi && s_.parser.state != AnsiState::Text;
    if (!inEscape && s_.col < s_.right) {
      if (size_t n = PlainRun(text, i)) {
        i += n - 1;
        continue;
      }
    } else if (inEscape) {
      if (size_t n = AnsiFeedParameters(s_.parser, text, i)) {
        i += n - 1;
        continue;
      }
    }
    const uint8_t b = uint8_t(text[i]);
    switch (b) {
      case kCr:
        Place(s_.row, s_.left);
        break;
      case kBel:
        LocalBeep(beepMode);
        break;
      case kBs:
        if (s_.col != s_.left) Place(s_.row, s_.col - 1);
        break;
      case kTab:
        Tab();
        break;
      case kLf:
        LineFeed();
        break;
      case kFf:
        ClearWindow();
        break;
      default:
        if (s_.mode == OutputMode::Ansi) {
          AnsiFeed(s_.parser, b, actions);
        } else {
          Cell(b);
        }
        break;
    }
  }
  Place(s_.row, s_.col);
  SyncBiosCursor();
}

void Window::Cell(uint8_t ch) {
  Store(s_.cursorOffset, ch, s_.attribute);
  s_.cursorOffset = uint16_t(s_.cursorOffset + 2);
  if (s_.col + 1 > s_.right) {
    PastRightEdge(ch);
  } else {
    ++s_.col;
  }
}

// The column ran past the right edge. With word wrap the unfinished word moves to the next
// line; the cells are taken before the line feed so a one-row window keeps them too.
void Window::PastRightEdge(uint8_t written) {
  int blankCol = -1;
  if (s_.wordWrap && written != kBlank) {
    for (int c = s_.right - 1; c >= s_.left; --c) {
      if ((Load(OffsetOf(s_.row, c)) & 0xFF) == kBlank) {
        blankCol = c;
        break;
      }
    }
  }
  if (blankCol < 0) {
    Place(s_.row, s_.left);
    LineFeed();
    return;
  }
  std::vector<uint16_t> word;
  for (int c = blankCol + 1; c <= s_.right; ++c) {
    const uint16_t offset = OffsetOf(s_.row, c);
    word.push_back(Load(offset));
    Store(offset, kBlank, s_.attribute);
  }
  Place(s_.row, s_.left);
  LineFeed();
  for (uint16_t cell : word) {
    Store(s_.cursorOffset, uint8_t(cell & 0xFF), uint8_t(cell >> 8));
    Place(s_.row, s_.col + 1);
  }
}

void Window::SetCursor(int16_t row, int16_t col) {
  MoveCursor(row - 1, col - 1);
}

void Window::CursorUp(int n) {
  if (s_.row != s_.top) MoveCursor(s_.row - n, s_.col);
}
void Window::CursorDown(int n) {
  if (s_.row != s_.bottom) MoveCursor(s_.row + n, s_.col);
}
void Window::CursorRight(int n) {
  if (s_.col != s_.right) MoveCursor(s_.row, s_.col + n);
}
void Window::CursorLeft(int n) {
  if (s_.col != s_.left) MoveCursor(s_.row, s_.col - n);
}
void Window::CursorTo(int row, int col) {
  MoveCursor(row - 1, col - 1);
}

void Window::SaveCursor() {
  s_.savedRow = s_.row;
  s_.savedCol = s_.col;
}
// Clamped: a restore without a save, or after the window was redefined, stays inside it.
void Window::RestoreCursor() {
  MoveCursor(s_.savedRow, s_.savedCol);
}

void Window::ClearWindow() {
  pc::BiosScrollUp(0, s_.attribute, s_.top, s_.left, s_.bottom, s_.right);
  MoveCursor(s_.top, s_.left);
}

void Window::ClearToEndOfLine() {
  for (int c = s_.col; c <= s_.right; ++c) Store(OffsetOf(s_.row, c), kBlank, s_.attribute);
}
