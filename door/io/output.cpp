#include "door/io/output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/core/time_keeping.h"
#include "door/io/carrier.h"
#include "door/io/macros.h"
#include "door/io/special.h"
#include "door/io/time_limits.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "platform/machine/bios.h"

namespace {

constexpr size_t kTransmitWindow = 8192;
constexpr float kPauseAfterLines = 23;
constexpr float kKeepColours = -5;
constexpr float kBlinkOffset = 16;
const std::string kEsc = "\x1b";

int16_t Port() {
  return DoorInt(door.comPort);
}

// A port that is not open takes the text too (the driver drops it).
bool WindowHasRoom(size_t size) {
  uint16_t sent = 0, pending = 0;
  int16_t err = 0;
  ComOutputStatus(Port(), sent, pending, err);
  return err != 0 || pending + size <= kTransmitWindow;
}

int HexDigit(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  char c = text[at];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// What the walk over a text found at one place; EmitText acts on it, StripCodes keeps only
// what the caller would see.
enum class Piece { Plain, Blink, Reverse, Normal, Colour, Macro };

// The text is only good during the visit: a plain run is a view into the walked text.
struct Found {
  Piece piece;
  std::string_view text;  // the plain run or the macro's value
  int back = 0, fore = 0;
};

// Walks text left to right; plain characters come in runs between codes. Macros are expanded
// as they are reached, so their side effects happen in text order.
template <typename Visit>
void WalkText(const std::string& text, Visit visit) {
  size_t i = 0, n = text.size();
  while (i < n) {
    if (text[i] != '@') {
      size_t end = std::min(text.find('@', i), n);
      visit(Found{Piece::Plain, std::string_view(text).substr(i, end - i)});
      i = end;
      continue;
    }
    char next = i + 1 < n ? text[i + 1] : '\0';
    if (next == 'X') {
      char code = i + 2 < n ? text[i + 2] : '\0';
      if (code == 'b' || code == 'i' || code == 'n') {
        visit(Found{code == 'b' ? Piece::Blink : code == 'i' ? Piece::Reverse : Piece::Normal, {}});
        i += 3;
      } else {
        visit(Found{Piece::Colour, {}, HexDigit(text, i + 2), HexDigit(text, i + 3)});
        i += 4;
      }
    } else if (next == '@') {
      i += 2;
    } else {
      size_t close = text.find('@', i + 1);
      if (close == std::string::npos) {
        i += 2;  // a lone "@" takes the character after it with it
      } else {
        const std::string value = ExpandMacro(text.substr(i, close - i + 1));
        visit(Found{Piece::Macro, value});
        i = close + 1;
      }
    }
  }
}

// Attribute codes go to an ANSI caller as their sequence; a plain-text caller gets nothing.
void SendAttribute(const char* code) {
  if (!CallerIsRemote()) return;  // nothing goes to a local caller
  SendToCaller(door.graphicsMode == 0 ? std::string() : kEsc + "[" + code + "m");
}

// The longest colour sequence: three numbers of a 16-bit value and both attribute codes.
constexpr size_t kColourSequenceMax = 2 + 1 + 1 + 7 + 1 + 7 + 1 + 4 + 4;

// The colour codes are one or two digits but for a colour out of range.
char* PutNumber(char* at, char* end, int value) {
  if (value < 0 || value > 99) return std::to_chars(at, end, value).ptr;
  if (value > 9) *at++ = char('0' + value / 10);
  *at++ = char('0' + value % 10);
  return at;
}

// Writes the colour sequence into out (kColourSequenceMax bytes); returns its length. Colours
// change at nearly every print: the sequence is made without building strings.
size_t FormatAnsiColor(char* out, float fore, float back) {
  char* const end = out + kColourSequenceMax;
  int bright = fore > 7 ? 1 : 0;
  float f = fore > 7 ? fore - 8 : fore;
  char* at = out;
  *at++ = '\x1b';
  *at++ = '[';
  *at++ = char('0' + bright);
  *at++ = ';';
  at = PutNumber(at, end, AnsiColorCode(f));
  *at++ = ';';
  at = PutNumber(at, end, AnsiColorCode(back) + 10);
  *at++ = 'm';
  return size_t(at - out);
}

size_t AppendCode(char* out, size_t length, const char* code) {
  for (const char* c = code; *c != '\0'; ++c) out[length++] = *c;
  return length;
}

// Plain characters go straight to the driver in pieces of what its ring has room for. Where
// the ring is full they wait for room while the carrier holds, so a caller who reads slower
// than the door writes still gets every character; once the carrier is gone the rest is
// dropped and the walk goes on, so the local window still gets the whole text.
void SendPlainRun(const std::string& run) {
  int16_t rxSize = 0, txSize = 0, err = 0;
  ComBufferSizes(Port(), rxSize, txSize, err);
  size_t at = 0;
  while (at < run.size() && err == 0) {
    uint16_t sent = 0, pending = 0;
    ComOutputStatus(Port(), sent, pending, err);
    if (err != 0) return;  // no open port takes any of it
    if (pending >= uint16_t(txSize)) {
      float present = 0;
      CarrierPresent(present);
      if (present == 0) return;
      continue;
    }
    size_t n = std::min(size_t(uint16_t(txSize) - pending), run.size() - at);
    if (n == run.size()) {
      ComSend(Port(), run, err);
    } else {
      ComSend(Port(), run.substr(at, n), err);
    }
    at += n;
  }
}

}  // namespace

void DoorPrint(std::string& text, float beep, float newLines, float color) {
  std::string seq;
  ColorSequence(seq, color, door.currentBack);
  SendToCaller(seq);
  if (door.centerColumn != 0) {
    float n = 0;
    IndentToColumn(n);
    text.insert(0, size_t(n), ' ');
    door.centerColumn = 0;
  }
  if (door.blinkFlag == 1) {
    text += "\x1b[0m";
    LocalColor(color, 0);
    door.blinkFlag = 0;
  }
  if (door.timeCheckFlag != "N") {
    GetTimeLeft(door.timeLeft);
    CheckTimeLimit(door.timeLeft);
  } else {
    door.timeCheckFlag = "Y";
  }
  EmitText(text);
  if (beep == 1) DoorBeep();
  if (newLines > 0) DoorNewLines(newLines);
}

void EmitText(const std::string& text) {
  DrawStatusLine();
  WalkText(text, [&](const Found& f) {
    std::string seq;
    switch (f.piece) {
      case Piece::Plain:
        if (CallerIsRemote()) {
          std::string run(f.text);
          SendPlainRun(run);
          if (door.localEchoOff == 0) LocalPrint(run, 0);
        } else if (door.localEchoOff == 0) {
          LocalWrite(f.text);
        }
        break;
      case Piece::Blink:
        SendAttribute("5");
        LocalColor(door.currentFore + kBlinkOffset, door.currentBack);
        break;
      case Piece::Reverse:
        SendAttribute("7");
        LocalColor(door.currentBack, door.currentFore);
        break;
      case Piece::Normal:
        SendAttribute("0");
        LocalColor(door.currentFore, door.currentBack);
        break;
      case Piece::Colour:
        ColorSequence(seq, float(f.fore), float(f.back));
        SendToCaller(seq);
        break;
      case Piece::Macro: {
        std::string value(f.text);
        SendToCaller(value);
        LocalPrint(value, 0);
        break;
      }
    }
  });
  if (CallerIsRemote()) WatchCarrier();
}

int AnsiColorCode(float color) {
  static constexpr int kAnsi[] = {30, 34, 32, 36, 31, 35, 33, 37};
  if (color >= 0 && color <= 7 && color == std::floor(color)) return kAnsi[int(color)];
  return DoorInt(color);
}

std::string AnsiColor(float fore, float back) {
  char out[kColourSequenceMax];
  return std::string(out, FormatAnsiColor(out, fore, back));
}

void ColorSequence(std::string& seq, float fore, float back) {
  if (fore == kKeepColours) return;
  char out[kColourSequenceMax];
  size_t length = FormatAnsiColor(out, fore, back);
  float k = 0;
  if (door.blinkFlag == 1) {
    length = AppendCode(out, length, "\x1b[5m");
    k = kBlinkOffset;
  }
  if (door.reverseFlag == 1) length = AppendCode(out, length, "\x1b[7m");
  seq.assign(out, length);
  if (door.reverseFlag == 0) {
    LocalColor(fore + k, back);
  } else {
    LocalColor(0, fore + k);
  }
  if (door.graphicsMode == 0) seq.clear();
  door.currentFore = fore;
  door.currentBack = back;
}

void SendToCaller(const std::string& text) {
  if (!CallerIsRemote()) return;
  WatchCarrier();
  // A text wider than the transmit window could never fit; it goes in window-sized pieces.
  size_t at = 0;
  do {
    std::string piece = text.substr(at, kTransmitWindow);
    // The wait has no time limit of its own; a dead line ends it the one way carrier loss ends
    // everything.
    while (!WindowHasRoom(piece.size())) ExitIfCarrierLost();
    int16_t err = 0;
    ComSend(Port(), piece, err);
    at += kTransmitWindow;
  } while (at < text.size());
}

CallerSend SendToCallerAtOnce(const std::string& text, bool carrierJustSeen) {
  if (!CallerIsRemote() || text.size() > kTransmitWindow) return CallerSend::kNotNow;
  float present = 1;
  if (!carrierJustSeen) CarrierPresent(present);
  if (present == 0) return CallerSend::kCarrierLost;
  door.carrierLost = 0;
  if (!WindowHasRoom(text.size())) return CallerSend::kNotNow;
  int16_t err = 0;
  ComSend(Port(), text, err);
  return CallerSend::kSent;
}

void DoorNewLines(float count) {
  if (door.lineCount > kPauseAfterLines) {
    if (door.pauseMode == 1) {
      door.specialName = "MORE";
      SpecialFunction();
    } else if (door.pauseMode == 2) {
      door.specialName = "PRES";
      SpecialFunction();
    } else {
      door.lineCount = 0;
    }
  }
  for (int i = 1; i <= count; ++i) {
    LocalPrint("", 1);
    SendToCaller("\r\n");
  }
  door.lineCount += count;
}

void DoorBeep() {
  if (door.pageBell == -1) pc::BiosTeletype(7);
  SendToCaller("\a");
}

std::string StripCodes(const std::string& text) {
  std::string seen;
  WalkText(text, [&](const Found& f) {
    if (f.piece == Piece::Plain || f.piece == Piece::Macro) seen += f.text;
  });
  return seen;
}

void IndentToColumn(float& count) {
  count = std::max(0.0f, door.centerColumn - float(LocalCursorColumn()));
}

void WaitOutputDrained() {
  if (!CallerIsRemote()) return;
  for (;;) {
    uint16_t sent = 0, pending = 0;
    int16_t err = 0;
    ComOutputStatus(Port(), sent, pending, err);
    if (err != 0 || pending < 1) return;
    ExitIfCarrierLost();
  }
}
