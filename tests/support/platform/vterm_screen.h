// A real terminal emulator (libvterm) for tests: bytes in, cells out.
#pragma once
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace test {

// One cell as the emulator shows it. Colours are palette indexes 0-15 in ANSI order (1 = red,
// 4 = blue, 8-15 bright); -1 is the terminal's default colour.
struct VtermCell {
  char32_t ch = U' ';  // a blank for an empty cell
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as a terminal receives them (UTF-8 unless SetUtf8(false)).
  void Feed(const std::string& bytes);
  void SetUtf8(bool utf8);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // A row (0-based) as UTF-8, every column included (empty cells are blanks).
  std::string Row(int row) const;
  // The same without trailing blanks.
  std::string RowTrimmed(int row) const;
  VtermCell Cell(int row, int col) const;
  // 0-based cursor position, and whether the terminal shows the cursor.
  void Cursor(int& row, int& col) const;
  bool CursorVisible() const { return cursorVisible_; }
  // Times the terminal was told to ring its bell.
  int Bells() const { return bells_; }
  // The whole screen, one line per row, for failure messages.
  std::string Dump() const;

 private:
  static int OnBell(void* user);
  static int OnSetTermProp(int prop, void* val, void* user);

  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursorVisible_ = true;
  int bells_ = 0;
};

}  // namespace test
