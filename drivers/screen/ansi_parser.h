// The local window's ANSI interpreter: bytes in, actions on a window out. It knows nothing of
// cells, video memory or the cursor's place; the window carries the actions out.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class AnsiActions {
 public:
  virtual ~AnsiActions() = default;
  virtual void Cell(uint8_t ch) = 0;  // a byte shown as a character
  virtual void CursorUp(int n) = 0;
  virtual void CursorDown(int n) = 0;
  virtual void CursorRight(int n) = 0;
  virtual void CursorLeft(int n) = 0;
  virtual void CursorTo(int row, int col) = 0;  // 1-based screen coordinates
  virtual void SaveCursor() = 0;
  virtual void RestoreCursor() = 0;
  virtual void ClearWindow() = 0;
  virtual void ClearToEndOfLine() = 0;
  virtual void SetWordWrap(bool on) = 0;
  virtual void SetAttribute(uint8_t attribute) = 0;
  virtual uint8_t Attribute() const = 0;
};

enum class AnsiState : uint8_t { Text, AfterEsc, InCsi };

constexpr int kAnsiParams = 10;

struct AnsiParser {
  AnsiState state = AnsiState::Text;
  std::array<uint16_t, kAnsiParams> params{};
  uint8_t index = 0;  // the parameter being read, 0-9
};

// One byte that reached the parser (the window handles CR, LF, BS, TAB, BEL and FF itself).
void AnsiFeed(AnsiParser& parser, uint8_t byte, AnsiActions& window);
// Inside a sequence's parameters: takes the digits and semicolons from text[at] on, as
// AnsiFeed would one by one, and returns how many it took (0 outside the parameters).
size_t AnsiFeedParameters(AnsiParser& parser, std::string_view text, size_t at);

// The attribute after an "m" sequence with the given parameters.
uint8_t AnsiGraphicRendition(uint8_t attribute, const uint16_t* params, int count);
