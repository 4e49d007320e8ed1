// Code page 437 and Unicode: the console shows text memory as UTF-8, and a line may talk
// UTF-8 to a caller whose terminal wants it.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The glyph a PC shows for a byte, including the symbols of 01h-1Fh and 7Fh (00h: a blank).
char32_t Cp437Glyph(uint8_t ch);
// The byte for a character, -1 when code page 437 has none. 00h-7Fh map to themselves.
int UnicodeToCp437(char32_t cp);

std::string Utf8Encode(char32_t cp);
// Text for a UTF-8 terminal. Control bytes (00h-1Fh, 7Fh) pass through unchanged unless
// glyphs are asked for, so CR LF and escape sequences keep working on a line.
std::string Cp437ToUtf8(const std::string& text, bool glyphsForControls = false);
// UTF-8 from a terminal as code page 437; characters it lacks become `replacement`.
std::string Utf8ToCp437(const std::string& text, char replacement = '?');

// Decodes UTF-8 a byte at a time, as bytes arrive from a terminal. A malformed sequence
// gives U+FFFD; a byte that breaks a sequence off starts over.
class Utf8Decoder {
 public:
  // Characters completed by `byte` (0-2: a sequence broken off by it gives U+FFFD before
  // the byte's own character), stored in `out`.
  int Feed(uint8_t byte, char32_t out[2]);
  bool Pending() const { return need_ > 0; }
  void Reset() { need_ = 0; }

 private:
  char32_t cp_ = 0;
  int need_ = 0;
  char32_t min_ = 0;
};

}  // namespace pc
