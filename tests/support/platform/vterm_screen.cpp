#include "tests/support/platform/vterm_screen.h"

#include <vterm.h>

#include "platform/console/cp437.h"

namespace test {
namespace {

int PaletteIndex(const VTermColor& c, bool isFg) {
  if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // an RGB colour: not something the console sends
}

}  // namespace

VtermScreen::VtermScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = &VtermScreen::OnBell;
    c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return VtermScreen::OnSetTermProp(int(prop), val, user);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::SetUtf8(bool utf8) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
}

void VtermScreen::Feed(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

int VtermScreen::OnBell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

int VtermScreen::OnSetTermProp(int prop, void* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<VtermScreen*>(user)->cursorVisible_ = static_cast<VTermValue*>(val)->boolean;
  }
  return 1;
}

VtermCell VtermScreen::Cell(int row, int col) const {
  VTermScreenCell c{};
  VtermCell out;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
  out.ch = c.chars[0] ? char32_t(c.chars[0]) : U' ';
  out.fg = PaletteIndex(c.fg, true);
  out.bg = PaletteIndex(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string VtermScreen::Row(int row) const {
  std::string s;
  for (int col = 0; col < cols_; ++col) s += pc::Utf8Encode(Cell(row, col).ch);
  return s;
}

std::string VtermScreen::RowTrimmed(int row) const {
  std::string s = Row(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void VtermScreen::Cursor(int& row, int& col) const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  row = pos.row;
  col = pos.col;
}

std::string VtermScreen::Dump() const {
  std::string s;
  for (int row = 0; row < rows_; ++row) s += RowTrimmed(row) + "\n";
  return s;
}

}  // namespace test
