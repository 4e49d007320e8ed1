#include "drivers/screen/ansi_parser.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kAttrNormal = 0x07;
constexpr uint8_t kAttrBright = 0x08;
constexpr uint8_t kAttrBlink = 0x80;
constexpr uint8_t kForeMask = 0x07;
constexpr uint8_t kBackMask = 0x70;
constexpr uint8_t kForeBlue = 0x01;

// ANSI numbers colours red-green-blue as bits 0-2; the PC attribute puts blue in bit 0.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void EndSequence(AnsiParser& parser, uint8_t final, AnsiActions& window) {
  parser.state = AnsiState::Text;
  const uint16_t* params = parser.params.data();
  const int last = parser.params[parser.index];
  const int n = last == 0 ? 1 : last;
  switch (final) {
    case 'A':
      window.CursorUp(n);
      break;
    case 'B':
      window.CursorDown(n);
      break;
    case 'C':
      window.CursorRight(n);
      break;
    case 'D':
      window.CursorLeft(n);
      break;
    case 'H':
    case 'f':
      window.CursorTo(params[0] == 0 ? 1 : params[0], params[1] == 0 ? 1 : params[1]);
      break;
    case 's':
      window.SaveCursor();
      break;
    case 'u':
      window.RestoreCursor();
      break;
    case 'J':
      if (last == 2) {
        window.ClearWindow();
      } else {
        window.Cell(final);
      }
      break;
    case 'K':
      window.ClearToEndOfLine();
      break;
    case 'h':
      if (last == 7) window.SetWordWrap(true);
      break;
    case 'l':
      window.SetWordWrap(false);
      break;
    case 'm':
      window.SetAttribute(AnsiGraphicRendition(window.Attribute(), params, parser.index + 1));
      break;
    default:
      window.Cell(final);
      break;
  }
}

}  // namespace

uint8_t AnsiGraphicRendition(uint8_t attribute, const uint16_t* params, int count) {
  for (int i = 0; i < count; ++i) {
    const uint16_t p = params[i];
    if (p == 0) {
      attribute = kAttrNormal;
    } else if (p == 1) {
      attribute |= kAttrBright;
    } else if (p == 2) {
      attribute &= uint8_t(~kAttrBright);
    } else if (p == 4) {
      // No underline in colour text mode; the monochrome adapter's underline is blue here.
      attribute = uint8_t((attribute & ~kForeMask) | kForeBlue);
    } else if (p == 5) {
      attribute |= kAttrBlink;
    } else if (p == 7) {
      const uint8_t fore = attribute & kForeMask;
      const uint8_t back = (attribute & kBackMask) >> 4;
      attribute = uint8_t((attribute & (kAttrBright | kAttrBlink)) | (fore << 4) | back);
    } else if (p == 8) {
      attribute = 0;
    } else if (p >= 30 && p <= 37) {
      attribute = uint8_t((attribute & ~kForeMask) | kPcColour[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attribute = uint8_t((attribute & ~kBackMask) | (kPcColour[p - 40] << 4));
    }
  }
  return attribute;
}

namespace {

// A digit or a semicolon of a sequence's parameters; false for any other byte.
bool TakeParameter(AnsiParser& parser, uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    uint16_t& p = parser.params[parser.index];
    p = uint16_t((p % 256) * 10 + (byte - '0'));
    return true;
  }
  if (byte == ';') {
    if (parser.index < kAnsiParams - 1) ++parser.index;
    return true;
  }
  return false;
}

}  // namespace

void AnsiFeed(AnsiParser& parser, uint8_t byte, AnsiActions& window) {
  switch (parser.state) {
    case AnsiState::Text:
      if (byte == kEsc) {
        parser.state = AnsiState::AfterEsc;
        parser.params.fill(0);
        parser.index = 0;
      } else {
        window.Cell(byte);
      }
      return;
    case AnsiState::AfterEsc:
      if (byte == '[') {
        parser.state = AnsiState::InCsi;
      } else {
        // The ESC is dropped and the byte shown.
        parser.state = AnsiState::Text;
        window.Cell(byte);
      }
      return;
    case AnsiState::InCsi:
      if (!TakeParameter(parser, byte) && byte != '=') EndSequence(parser, byte, window);
      return;
  }
}

size_t AnsiFeedParameters(AnsiParser& parser, std::string_view text, size_t at) {
  if (parser.state != AnsiState::InCsi) return 0;
  size_t n = 0;
  while (at + n < text.size() && TakeParameter(parser, uint8_t(text[at + n]))) ++n;
  return n;
}
