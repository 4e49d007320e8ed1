#include "platform/machine/bios.h"

#include <cstring>
#include <deque>

#include "platform/devices/memory.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace pc {
namespace {

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

struct Keyboard {
  std::deque<uint16_t> keys;
  uint64_t bells = 0;
};

Keyboard& TheKeyboard() {
  return The<Keyboard, ResetOrder::Bios>();
}

// The caller writes at most bytes from the cell on.
uint8_t* Cell(uint8_t row, uint8_t col, uint32_t bytes) {
  return MemoryAt(BiosVideoSegment(),
                  uint16_t(BiosActivePageOffset() + (row * kScreenCols + col) * 2), bytes);
}

void Scroll(int lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  SafePoint();
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (right >= kScreenCols) right = kScreenCols - 1;
  if (top > bottom || left > right) return;
  // Moving text memory is the main line's work even when the rows look alike afterwards (a
  // long line of one character): the idle rule, which compares the screen, must not take the
  // scrolls of a long line for a quiet wait.
  NoteActivity();
  int height = bottom - top + 1;
  int count = lines < 0 ? -lines : lines;
  if (count == 0 || count >= height) count = height;  // 0 clears the whole rectangle
  bool up = lines >= 0;
  // The page's rows lie one after another in memory: each row of the rectangle moves at once.
  uint8_t* page = Cell(0, 0, uint32_t{kScreenRows} * kScreenCols * 2);
  size_t rowBytes = size_t(right - left + 1) * 2;
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int from = up ? row + count : row - count;
    bool blank = up ? from > bottom : from < top;
    uint8_t* dst = page + (row * kScreenCols + left) * 2;
    if (blank) {
      for (size_t at = 0; at < rowBytes; at += 2) {
        dst[at] = ' ';
        dst[at + 1] = attr;
      }
    } else {
      std::memmove(dst, page + (from * kScreenCols + left) * 2, rowBytes);
    }
  }
}

}  // namespace

void BiosSetCursor(uint8_t page, uint8_t row, uint8_t col) {
  SafePoint();
  PokeWord(kBiosDataSeg, uint16_t(kBdaCursorPos + (page & 7) * 2), uint16_t(row << 8 | col));
}

void BiosGetCursor(uint8_t page, uint8_t& row, uint8_t& col) {
  SafePoint();
  uint16_t pos = PeekWord(kBiosDataSeg, uint16_t(kBdaCursorPos + (page & 7) * 2));
  row = uint8_t(pos >> 8);
  col = uint8_t(pos & 0xFF);
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
  Scroll(lines, attr, top, left, bottom, right);
}

void BiosScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  Scroll(lines == 0 ? 0 : -int(lines), attr, top, left, bottom, right);
}

void BiosTeletype(uint8_t ch) {
  SafePoint();
  uint8_t page = BiosActivePage();
  uint8_t row = 0, col = 0;
  BiosGetCursor(page, row, col);
  switch (ch) {
    case kBell:
      ++TheKeyboard().bells;
      NoteActivity();
      return;
    case kBackspace:
      if (col > 0) --col;
      break;
    case kCarriageReturn:
      col = 0;
      break;
    case kLineFeed:
      ++row;
      break;
    default:
      if (row < kScreenRows && col < kScreenCols) Cell(row, col, 1)[0] = ch;
      if (++col >= kScreenCols) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= kScreenRows) {
    // Teletype scrolls with the attribute of the cell under the cursor.
    uint8_t attr = Cell(kScreenRows - 1, col, 0)[1];
    Scroll(1, attr, 0, 0, kScreenRows - 1, kScreenCols - 1);
    row = kScreenRows - 1;
  }
  BiosSetCursor(page, row, col);
}

uint64_t BiosBells() {
  return TheKeyboard().bells;
}

bool BiosEgaInfo(uint8_t& memory, uint8_t& monochrome) {
  SafePoint();
  memory = 3;  // 256 KB
  monochrome = BiosVideoSegment() == kVideoSegMono ? 1 : 0;
  return true;
}

bool BiosSystemConfig(uint8_t& model, uint8_t& submodel, uint8_t& feature1) {
  SafePoint();
  // An AT-class machine without Micro Channel: the door keeps the ISA port table.
  model = 0xFC;
  submodel = 0x01;
  feature1 = 0x70;  // second PIC, real-time clock, keyboard intercept; no MCA (bit 1)
  return true;
}

bool BiosKeyAvailable() {
  SafePoint();
  return !TheKeyboard().keys.empty();
}

uint16_t BiosPeekKey() {
  SafePoint();
  return TheKeyboard().keys.empty() ? 0 : TheKeyboard().keys.front();
}

uint16_t BiosReadKey() {
  while (TheKeyboard().keys.empty()) SafePoint();
  uint16_t key = TheKeyboard().keys.front();
  TheKeyboard().keys.pop_front();
  // Keys typed ahead wait here, where no descriptor would wake the program for them.
  NoteActivity();
  return key;
}

void BiosPushKey(uint16_t code) {
  if (int(TheKeyboard().keys.size()) >= kKeyBufferSize) return;
  TheKeyboard().keys.push_back(code);
  NoteActivity();
}

void BiosFlushKeys() {
  TheKeyboard().keys.clear();
}

int BiosKeyRoom() {
  return kKeyBufferSize - int(TheKeyboard().keys.size());
}

void ResetBios() {
  TheKeyboard() = Keyboard();
}

}  // namespace pc
