#include "door/io/prompts.h"

#include <algorithm>
#include <cmath>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"

namespace {

constexpr char kCtrlK = 11;
constexpr char kCtrlX = 24;

// Each colour's successor: itself for 0-8 and 15, the cycle 9, 11, 10, 14, 12, 13 otherwise.
constexpr char kRainbowSteps[] = "ABCDEFGHILOKNJMP";

// A non-negative count from one of the door's numbers.
size_t Count(float value) {
  return value > 0 ? size_t(WholeNumber(value)) : 0;
}

void IndentForCentre(std::string& text) {
  if (door.centerColumn == 0) return;
  float blanks = 0;
  IndentToColumn(blanks);
  text.insert(0, Count(blanks), ' ');
  door.centerColumn = 0;
}

bool IsAbortKey(const std::string& key) {
  return key == " " || key == std::string(1, kCtrlK) || key == std::string(1, kCtrlX);
}

// The colour a character of PrintHighlighted asks for; -1 keeps the colour in force.
float HighlightColour(char c, float baseColor, bool& inBracket) {
  switch (c) {
    case '{':
    case '(':
    case '<':
    case '[':
      inBracket = true;
      return 15;
    case '}':
    case ')':
    case '>':
    case ']':
      inBracket = false;
      return 15;
    case ':':
    case '!':
    case '$':
    case '*':
    case '&':
    case '+':
    case '=':
      return 14;
    case ' ':
      return -1;
    default:
      break;
  }
  if (c >= 'A' && c <= 'Z') return baseColor == 11 ? 14 : 11;
  if (c >= 'a' && c <= 'z') return baseColor == 10 ? 13 : 10;
  if (c >= '0' && c <= '9') return baseColor == 12 ? 9 : 12;
  return inBracket ? 13 : -1;
}

}  // namespace

void PrintPlain(std::string& text, float newLines) {
  IndentForCentre(text);
  EmitText(text);
  if (newLines > 0) DoorNewLines(newLines);
}

void ShowLines(const std::vector<std::string>& lines, float center, float count) {
  for (size_t i = 1; i <= Count(count); ++i) {
    std::string line = i < lines.size() ? lines[i] : std::string();
    if (center == 1) {
      CenterColumn(line);
      IndentForCentre(line);
    }
    EmitText(line);
    std::string key = LocalKey();
    if (key.empty()) key = RemoteKey();
    if (IsAbortKey(key) && door.noAbortKeys == 0) return;
    DoorNewLines(1);
  }
}

void InputBox(const std::string& prompt, float& length, float boxColor, float promptColor) {
  door.centerColumn = float(prompt.size());
  DoorPrint("(" + std::string(Count(length), '-') + ")", 0, 1, boxColor);
  DoorInput(prompt, 0, length, promptColor);
}

void PromptHotKey(const std::string& text1, const std::string& text2, float color2, float& length,
                  float color1) {
  DoorPrint(std::string(text1), 0, 0, color1);
  DoorPrint(std::string(text2), 0, 0, color2);
  if (door.graphicsMode == 1) {
    DoorPrint(" (" + std::string(Count(length), ' ') + ")", 0, 0, 15);
    for (size_t i = 0; i < Count(length) + 1; ++i) DoorPrint(std::string("\x1b[1D"), 0, 0, 11);
  } else {
    DoorPrint(std::string(" ? "), 0, 0, 15);
  }
  DoorInput("", 0, length, 15);
  if (door.upperCaseInput == 1) door.lastInput = UpperCase(door.lastInput);
}

std::string GetKey() {
  // The line's bytes come through RemoteKey, so that a cursor key is one key here too.
  door.lastInput = RemoteKey();
  std::string key = LocalKey();
  if (!key.empty()) door.lastInput = key;
  return door.lastInput;
}

void PrintHighlighted(const std::string& text, float baseColor, float newLines) {
  bool inBracket = false;
  float lastColour = 0;
  std::string seq;
  for (char c : text) {
    float colour = HighlightColour(c, baseColor, inBracket);
    if (colour >= 0 && colour != lastColour) {
      ColorSequence(seq, colour, door.currentBack);
      lastColour = colour;
    }
    std::string one(1, c);
    LocalPrint(one, 0);
    if (CallerIsRemote()) {
      if (door.graphicsMode == 0) SendToCaller(std::string(1, c));
      if (door.graphicsMode == 1) SendToCaller(seq + c);
    }
  }
  if (newLines > 0) DoorNewLines(newLines);
}

void PrintRainbow(const std::string& text, float beep, float newLines, float color) {
  float c = color;
  for (char ch : text) {
    // The step table only covers 0-15; any other colour is kept rather than read past it.
    if (c >= 0 && c <= 15) c = float(kRainbowSteps[int(c)] - 'A');
    DoorPrint(std::string(1, ch), 0, 0, c);
  }
  if (newLines > 0) DoorNewLines(newLines);
  if (beep == 1) DoorBeep();
}

std::string DeleteRange(const std::string& text, float from, float to) {
  size_t keepFront = from > 1 ? Count(from - 1) : 0;
  size_t after = Count(to);
  std::string result = text.substr(0, std::min(keepFront, text.size()));
  if (after < text.size()) result += text.substr(after);
  return result;
}
