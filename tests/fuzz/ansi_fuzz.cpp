// Bytes the caller's side sends through the local window's ANSI interpreter, as a BBS's
// screens and a caller's chat reach it. The first four bytes shape window 1 (top, left,
// bottom, right) and pick ANSI or plain; the rest is written in pieces.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/screen/ansi_parser.h"
#include "drivers/screen/win.h"
#include "platform/memory.h"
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
  for (uint16_t seg : {pc::kVideoSegColour, pc::kVideoSegMono}) {
    uint8_t* cells = pc::MemoryAt(seg, 0);
    for (size_t off = 0; off < (seg == pc::kVideoSegMono ? kPage : kPage * pc::kVideoPages); ++off)
      cells[off] = off % 2 ? 0x5A : 0xB1;
  }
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
  for (size_t at = 0; at < after.size(); ++at) {
    if (after[at] == before[at]) continue;
    size_t cell = at / 2;
    bool inside = at < kPage && int(cell / 80) + 1 >= top && int(cell / 80) + 1 <= bottom &&
                  int(cell % 80) + 1 >= left && int(cell % 80) + 1 <= right;
    assert(inside);
  }
  return 0;
}
