// Text memory to terminal output: only the cells that changed since the last frame, with the
// colours as SGR sequences and the glyphs as UTF-8 or code page 437 bytes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/devices/memory.h"

namespace pc {

enum class ConsoleCharset { Utf8, Cp437 };

class ScreenRenderer {
 public:
  static constexpr int kCells = kScreenRows * kScreenCols;

  explicit ScreenRenderer(ConsoleCharset charset = ConsoleCharset::Utf8) : charset_(charset) {}
  void SetCharset(ConsoleCharset charset);
  ConsoleCharset Charset() const { return charset_; }
  // The terminal's screen is unknown: the next frame paints every cell.
  void Invalidate() { valid_ = false; }

  // The terminal's size. On fewer than 25 rows the last two rows of the screen (the door's
  // status rows) stay on the terminal's last two, and the rows above show the lowest screen
  // rows that fit; columns past the terminal's width are not sent. Invalidates on a change.
  void SetTerminalSize(int rows, int cols);
  bool Smaller() const { return rows_ < kScreenRows || cols_ < kScreenCols; }
  // Bytes that show text on the terminal's top row until a frame next changes that row,
  // which is then painted whole.
  std::string Notice(const std::string& text);

  // What to send when taking the terminal over and when giving it back.
  std::string Start() const;
  std::string Finish() const;

  // True when cells (80x25 pairs of character and attribute) or the cursor differ from what
  // the terminal shows.
  bool Changed(const uint8_t* cells, int cursorRow, int cursorCol) const;
  // Appends the bytes that bring the terminal to the frame; a cursor outside the screen is
  // hidden.
  void Render(const uint8_t* cells, int cursorRow, int cursorCol, std::string& out);

  // SGR sequence and glyph bytes for one cell, as Render writes them.
  std::string Sgr(uint8_t attr) const;
  std::string Glyph(uint8_t ch) const;

 private:
  // The terminal row of a screen row, -1 when it is not shown.
  int TerminalRow(int row) const;

  ConsoleCharset charset_;
  int rows_ = kScreenRows, cols_ = kScreenCols;
  int noticeRow_ = -1;  // the screen row under the notice
  bool valid_ = false;
  // What the terminal shows, once a frame was painted: a door without a console holds none.
  std::unique_ptr<std::array<uint8_t, kCells * 2>> shown_;
  int cursorRow_ = -1, cursorCol_ = -1;
};

}  // namespace pc
