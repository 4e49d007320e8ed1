// Bytes the caller's side sends through the local window's ANSI interpreter, as a BBS's
// screens and a caller's chat reach it. The first four bytes shape window 1 (top, left,
// bottom, right) and pick ANSI or plain; the rest is written in pieces.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drivers/screen/ansi_parser.h"
#include "drivers/screen/win.h"
#include "platform/devices/memory.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Records what the interpreter asks for; the window is not needed to check the parser alone.
class NullActions : public AnsiActions {
 public:
  void Cell(uint8_t) override {}
  void CursorUp(int n) override { assert(n >= 0); }
  void CursorDown(int n) override { assert(n >= 0); }
  void CursorRight(int n) override { assert(n >= 0); }
  void CursorLeft(int n) override { assert(n >= 0); }
  void CursorTo(int, int) override {}
  void SaveCursor() override {}
  void RestoreCursor() override {}
  void ClearWindow() override {}
  void ClearToEndOfLine() override {}
  void SetWordWrap(bool) override {}
  void SetAttribute(uint8_t a) override { attribute_ = a; }
  uint8_t Attribute() const override { return attribute_; }

 private:
  uint8_t attribute_ = 7;
};

constexpr size_t kPage = pc::kVideoPageBytes;

// Every page of the colour segment, then the monochrome one, each cell marked so that a
// stray write shows.
std::vector<uint8_t> VideoMemory() {
  std::vector<uint8_t> bytes;
  const uint8_t* colour = pc::MemoryView(pc::kVideoSegColour, 0);
  const uint8_t* mono = pc::MemoryView(pc::kVideoSegMono, 0);
  bytes.insert(bytes.end(), colour, colour + kPage * pc::kVideoPages);
  bytes.insert(bytes.end(), mono, mono + kPage);
  return bytes;
}

void MarkVideoMemory() {
  static const std::vector<uint8_t> marks = [] {
    std::vector<uint8_t> cells(kPage * pc::kVideoPages);
    for (size_t off = 0; off < cells.size(); ++off) cells[off] = off % 2 ? 0x5A : 0xB1;
    return cells;
  }();
  std::memcpy(pc::MemoryAt(pc::kVideoSegColour, 0), marks.data(), marks.size());
  std::memcpy(pc::MemoryAt(pc::kVideoSegMono, 0), marks.data(), kPage);
}

// Unchanged outside the window's cells on the first colour page; a row at a time, so the
// check costs little beside what it checks.
bool SameOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int top,
                 int left, int bottom, int right) {
  constexpr size_t kRow = 160;
  auto same = [&](size_t from, size_t to) {
    return from >= to || std::memcmp(before.data() + from, after.data() + from, to - from) == 0;
  };
  for (size_t start = 0; start < kPage; start += kRow) {
    size_t end = std::min(start + kRow, kPage);
    int row = int(start / kRow) + 1;
    if (row >= top && row <= bottom) {
      if (!same(start, start + size_t(left - 1) * 2) || !same(start + size_t(right) * 2, end))
        return false;
    } else if (!same(start, end)) {
      return false;
    }
  }
  return same(kPage, after.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  int16_t top = int16_t(1 + in.Byte() % 25);
  int16_t left = int16_t(1 + in.Byte() % 80);
  int16_t bottom = int16_t(1 + in.Byte() % 25);
  uint8_t last = in.Byte();
  int16_t right = int16_t(1 + last % 80);
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  bool ansi = (last & 0x80) == 0;
  std::string text = in.Rest();

  AnsiParser parser;
  NullActions actions;
  for (char c : text) AnsiFeed(parser, uint8_t(c), actions);

  FuzzResetDoor();
  int16_t err = 0;
  WinDefine(1, 0, top, left, bottom, right, err);
  if (err != 0) return 0;
  // Whatever the caller sends stays inside the window: the rest of the screen (the status
  // lines, the other pages) keeps what it had.
  MarkVideoMemory();
  std::vector<uint8_t> before = VideoMemory();
  if (ansi)
    WinSetAnsi(1, err);
  else
    WinSetPlain(1, err);
  // Pieces split sequences across writes, as the line delivers them.
  for (size_t at = 0; at < text.size(); at += 7) {
    WinWrite(1, text.substr(at, 7), err);
    int16_t row = 0, col = 0;
    WinGetCursor(1, row, col, err);
  }
  std::vector<uint8_t> after = VideoMemory();
  assert(SameOutside(before, after, top, left, bottom, right));
  return 0;
}
