#include "platform/console/console_render.h"

#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"

namespace pc {
namespace {

// PC colour order (blue first) to ANSI order (red first).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kAttrBright = 0x08;
constexpr uint8_t kAttrBlink = 0x80;
// Unchanged cells shorter than this between two changes are rewritten instead of jumped over.
constexpr int kMaxRewriteGap = 4;

// A code page 437 terminal would act on control bytes, so their glyphs go out as look-alikes.
char SafeControl(uint8_t ch) {
  switch (ch) {
    case 0x10:
    case 0x1A:
      return '>';
    case 0x11:
    case 0x1B:
      return '<';
    case 0x18:
    case 0x1E:
      return '^';
    case 0x19:
    case 0x1F:
      return 'v';
    case 0x00:
      return ' ';
    case 0x07:
      return 'o';
    default:
      return '*';
  }
}

void MoveTo(int row, int col, std::string& out) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

}  // namespace

// The rows that stay at the bottom of a short terminal: the door's status window.
constexpr int kPinnedRows = 2;

void ScreenRenderer::SetTerminalSize(int rows, int cols) {
  if (rows < 1 || cols < 1) rows = kScreenRows, cols = kScreenCols;
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  noticeRow_ = -1;
  valid_ = false;
}

int ScreenRenderer::TerminalRow(int row) const {
  if (rows_ >= kScreenRows) return row;
  int pinnedFrom = kScreenRows - kPinnedRows;
  int above = rows_ > kPinnedRows ? rows_ - kPinnedRows : 0;
  int t = row >= pinnedFrom ? rows_ - (kScreenRows - row) : row - (pinnedFrom - above);
  if (row < pinnedFrom && t >= above) return -1;
  return t >= 0 ? t : -1;
}

std::string ScreenRenderer::Notice(const std::string& text) {
  noticeRow_ = -1;
  for (int row = 0; row < kScreenRows && noticeRow_ < 0; ++row)
    if (TerminalRow(row) == 0) noticeRow_ = row;
  std::string out = "\x1b[?25l\x1b[1;1H\x1b[0;7m" + text.substr(0, size_t(cols_));
  out += "\x1b[0m";
  // The cursor goes back where the frame left it.
  if (cursorRow_ >= 0) {
    int t = TerminalRow(cursorRow_);
    if (t >= 0 && cursorCol_ < cols_) {
      MoveTo(t, cursorCol_, out);
      out += "\x1b[?25h";
    }
  }
  return out;
}

void ScreenRenderer::SetCharset(ConsoleCharset charset) {
  if (charset != charset_) valid_ = false;
  charset_ = charset;
}

std::string ScreenRenderer::Start() const {
  // Own screen on a modern terminal; no autowrap, so the bottom-right cell never scrolls.
  std::string s = charset_ == ConsoleCharset::Utf8 ? "\x1b[?1049h" : "";
  return s + "\x1b[?7l\x1b[0m\x1b[2J\x1b[H";
}

std::string ScreenRenderer::Finish() const {
  std::string s = "\x1b[0m\x1b[?7h\x1b[?25h";
  if (charset_ == ConsoleCharset::Utf8) return s + "\x1b[?1049l";
  return s + "\x1b[25;1H\r\n";
}

std::string ScreenRenderer::Sgr(uint8_t attr) const {
  int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
  bool bright = attr & kAttrBright, blink = attr & kAttrBlink;
  std::string s = "\x1b[0;";
  // A UTF-8 terminal has the sixteen colours as 90-97; older ANSI terminals brighten bold.
  if (bright && charset_ == ConsoleCharset::Cp437) s += "1;";
  if (blink) s += "5;";
  char buf[32];
  int fgCode = (bright && charset_ == ConsoleCharset::Utf8 ? 90 : 30) + kAnsiColour[fg];
  std::snprintf(buf, sizeof buf, "%d;%dm", fgCode, 40 + kAnsiColour[bg]);
  return s + buf;
}

std::string ScreenRenderer::Glyph(uint8_t ch) const {
  if (charset_ == ConsoleCharset::Utf8) return Utf8Encode(Cp437Glyph(ch));
  if (ch < 0x20 || ch == 0x7F) return std::string(1, SafeControl(ch));
  return std::string(1, char(ch));
}

bool ScreenRenderer::Changed(const uint8_t* cells, int cursorRow, int cursorCol) const {
  return !valid_ || cursorRow != cursorRow_ || cursorCol != cursorCol_ ||
         std::memcmp(cells, shown_->data(), shown_->size()) != 0;
}

void ScreenRenderer::Render(const uint8_t* cells, int cursorRow, int cursorCol, std::string& out) {
  if (!Changed(cells, cursorRow, cursorCol)) return;
  out += "\x1b[?25l";  // no cursor flying across the screen while cells change
  int attr = -1;
  int termRow = -1, termCol = -1;  // -1: unknown
  for (int row = 0; row < kScreenRows; ++row) {
    const int base = row * kScreenCols;
    const int shownRow = TerminalRow(row);
    if (shownRow < 0) continue;
    bool whole = !valid_;
    if (row == noticeRow_) {
      // Under the notice the terminal shows something else: a change there paints the row.
      whole =
          whole || std::memcmp(cells + base * 2, shown_->data() + base * 2, kScreenCols * 2) != 0;
      if (whole) noticeRow_ = -1;
    }
    auto differs = [&](int col) {
      int i = (base + col) * 2;
      return whole || cells[i] != (*shown_)[i] || cells[i + 1] != (*shown_)[i + 1];
    };
    for (int col = 0; col < kScreenCols && col < cols_; ++col) {
      if (!differs(col)) continue;
      if (termRow == shownRow && termCol >= 0 && termCol < col && col - termCol <= kMaxRewriteGap) {
        // Rewriting a short unchanged stretch is cheaper than a cursor move.
        for (int c = termCol; c < col; ++c) {
          int i = (base + c) * 2;
          if (cells[i + 1] != attr) {
            attr = cells[i + 1];
            out += Sgr(uint8_t(attr));
          }
          out += Glyph(cells[i]);
        }
      } else if (termRow != shownRow || termCol != col) {
        MoveTo(shownRow, col, out);
      }
      int i = (base + col) * 2;
      if (cells[i + 1] != attr) {
        attr = cells[i + 1];
        out += Sgr(uint8_t(attr));
      }
      out += Glyph(cells[i]);
      termRow = shownRow;
      termCol = col + 1 < cols_ && col + 1 < kScreenCols ? col + 1 : -1;
    }
  }
  if (!shown_) shown_ = std::make_unique<std::array<uint8_t, kCells * 2>>();
  std::memcpy(shown_->data(), cells, shown_->size());
  valid_ = true;
  cursorRow_ = cursorRow;
  cursorCol_ = cursorCol;
  if (cursorRow >= 0 && cursorRow < kScreenRows && cursorCol >= 0 && cursorCol < kScreenCols &&
      cursorCol < cols_ && TerminalRow(cursorRow) >= 0) {
    MoveTo(TerminalRow(cursorRow), cursorCol, out);
    out += "\x1b[?25h";
  }
}

}  // namespace pc
