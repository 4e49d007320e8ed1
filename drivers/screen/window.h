// One local text window: a rectangle of the text screen with its own cursor, attribute,
// output mode and wrap setting, written cell by cell straight into video memory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/screen/ansi_parser.h"

// What every window shares: the text screen's segment and whether writes must avoid snow.
struct Display {
  static constexpr uint16_t kUndetected = 0xFF;
  uint16_t screenSegment = kUndetected;
  bool snowFree = false;  // monochrome, EGA or VGA: no retrace wait
  uint8_t beepMode = 1;   // 1 two-tone speaker, 0 BIOS bell, FFh silent

  // Fills screenSegment and snowFree from the adapter, once.
  void Detect();
};

enum class OutputMode : uint8_t { Plain, Ansi };

struct WindowState {
  static constexpr uint8_t kUndefined = 0xFF;
  OutputMode mode = OutputMode::Plain;
  uint16_t pageOffset = 0;
  uint8_t col = 0, row = 0;  // 0-based screen coordinates
  uint16_t videoSegment = 0;
  uint16_t cursorOffset = 0;
  uint16_t retracePort = 0;
  uint16_t screenWidth = 80;
  uint8_t page = 0;
  uint8_t top = kUndefined, left = 0, bottom = 0, right = 0;
  bool wordWrap = false;
  uint8_t attribute = 0x07;
  uint8_t tabWidth = 8;
  AnsiParser parser;
  uint8_t savedRow = 0, savedCol = 0;
};

// Not itself the parser's AnsiActions: the sanitizer build checks the dynamic type of a
// polymorphic object at every member access, and a window's members are reached at every cell.
// Write hands the parser a small forwarder instead.
class Window {
 public:
  static constexpr int16_t kErrBadPage = -10;
  static constexpr int16_t kErrUndefined = -11;

  const WindowState& State() const { return s_; }
  bool Defined() const { return s_.top != WindowState::kUndefined; }

  // Coordinates here are 1-based screen coordinates, as the Win routines take them.
  int16_t Define(int16_t page, int16_t top, int16_t left, int16_t bottom, int16_t right,
                 Display& display);
  void SetVideoSegment(uint16_t segment) { s_.videoSegment = segment; }
  void SetMode(OutputMode mode);
  void Write(std::string_view text, uint8_t beepMode);
  void SetCursor(int16_t row, int16_t col);
  void SetColour(uint8_t attribute) { s_.attribute = attribute; }
  void SetTab(uint8_t width) { s_.tabWidth = width; }

  // The parser's actions, and the window's own handling of form feed and wrap.
  void Cell(uint8_t ch);
  void CursorUp(int n);
  void CursorDown(int n);
  void CursorRight(int n);
  void CursorLeft(int n);
  void CursorTo(int row, int col);
  void SaveCursor();
  void RestoreCursor();
  void ClearWindow();
  void ClearToEndOfLine();
  void SetWordWrap(bool on) { s_.wordWrap = on; }
  void SetAttribute(uint8_t attribute) { s_.attribute = attribute; }
  uint8_t Attribute() const { return s_.attribute; }

 private:
  uint16_t OffsetOf(int row, int col) const;
  void WaitRetrace() const;
  void Store(uint16_t offset, uint8_t ch, uint8_t attr) const;
  uint16_t Load(uint16_t offset) const;
  void Place(int row, int col);       // the cursor and its offset, not the BIOS cursor
  void MoveCursor(int row, int col);  // clamped into the window, BIOS cursor included
  void SyncBiosCursor() const;
  void LineFeed();
  void Tab();
  void PastRightEdge(uint8_t written);
  size_t PlainRun(std::string_view text, size_t at);

  WindowState s_;
};
