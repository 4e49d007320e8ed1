#include "platform/lines/line_utf8.h"

#include <cstdlib>

namespace pc {

namespace {

// What a caller types that code page 437 has no character for.
constexpr char kNoSuchCharacter = '?';
constexpr uint8_t kFormFeed = 0x0C;
constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

bool ParseCallerCharset(const std::string& text, CallerCharset& charset, std::string& error) {
  std::string name = Lower(text);
  if (name.empty() || name == "cp437") {
    charset = CallerCharset::Cp437;
    return true;
  }
  if (name == "utf8" || name == "utf-8") {
    charset = CallerCharset::Utf8;
    return true;
  }
  charset = CallerCharset::Cp437;
  error = "VOXA_CALLER_CHARSET: \"" + text + "\" is not cp437 or utf8; the caller gets cp437";
  return false;
}

CallerCharset CallerCharsetSetting(std::string& error) {
  const char* value = std::getenv("VOXA_CALLER_CHARSET");
  CallerCharset charset = CallerCharset::Cp437;
  if (value) ParseCallerCharset(value, charset, error);
  return charset;
}

void Utf8Line::FromBelow(uint8_t byte) {
  char32_t done[2];
  int n = decoder_.Feed(byte, done);
  for (int i = 0; i < n; ++i) {
    int ch = UnicodeToCp437(done[i]);
    Deliver(ch < 0 ? uint8_t(kNoSuchCharacter) : uint8_t(ch));
  }
}

void Utf8Line::Put(uint8_t byte) {
  // A BBS terminal clears its screen on a form feed; xterm, PuTTY and web terminals do not.
  if (byte == kFormFeed) {
    for (char c : std::string(kClearAndHome)) Below().Put(uint8_t(c));
    return;
  }
  for (char c : Cp437ToUtf8(std::string(1, char(byte)))) Below().Put(uint8_t(c));
}

}  // namespace pc
