#include "door/io/special.h"

#include <string_view>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"

namespace {

bool IsSmall(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

bool Starts(const std::string& name, std::string_view word) {
  return std::string_view(name).substr(0, word.size()) == word;
}

// The character after a separator is skipped whatever it is, so "St. john" keeps its small j:
// the blank after the full stop is the skipped character.
std::string ProperName(const std::string& arg) {
  std::string t = TrimRight(TrimLeft(arg));
  if (t.empty()) return t;
  if (IsSmall(t[0])) t[0] = char(t[0] - 'a' + 'A');
  for (size_t i = 1; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' || c == '\'' || c == ' ') {
      if (i + 1 < t.size()) {
        if (IsSmall(t[i + 1])) t[i + 1] = char(t[i + 1] - 'a' + 'A');
        ++i;
      }
    } else if (IsCapital(c)) {
      t[i] = char(c - 'A' + 'a');
    }
  }
  return t;
}

// The More prompt and the key pause share everything but their text.
void PausePrompt(const std::string& text) {
  door.lineCount = 0;
  door.skipInputLineEnd = 1;
  DoorPrint(std::string(text), 0, 0, 14);
  DoorInput("", 0, -1, 14);
}

void MorePrompt() {
  PausePrompt("More [@X0CY@X0E]es, [@X0CN@X0E]o, [@X0CC@X0E]ontinous? ");
  std::string answer = UpperCase(door.lastInput);
  if (answer != "Y" && answer != "N" && answer != "C") answer = "Y";
  door.lastInput = answer;
  door.specialResult = answer;
  EraseLine();
}

void KeyPause() {
  PausePrompt("                         Press [@X0CANY KEY@X0E] to continue:");
  EraseLine();
}

}  // namespace

void SpecialFunction() {
  door.specialName = UpperCase(door.specialName);
  // Copies: the More prompt prints and reads, and a page pause inside it may run us again.
  const std::string name = door.specialName;
  const std::string arg = door.specialArg;

  if (Starts(name, "LTRI")) door.specialResult = TrimLeft(arg);
  if (Starts(name, "RTRI")) door.specialResult = TrimRight(arg);
  if (Starts(name, "UPPE")) door.specialResult = UpperCase(arg);
  if (Starts(name, "LOWE")) door.specialResult = LowerCase(arg);
  if (Starts(name, "DAYO")) {
    int16_t day = 0;
    DayOfWeek(day);
    door.specialResult = NumberText(float(day));
  }
  if (Starts(name, "MORE")) MorePrompt();
  if (Starts(name, "PRES")) KeyPause();
  if (Starts(name, "EXIS")) door.specialResult = FileOpenable(arg) == -1 ? "Y" : "N";
  if (Starts(name, "NAME") && !arg.empty()) door.specialResult = ProperName(arg);
  if (Starts(name, "CODE")) {
    std::string coded = arg;
    StrXorKey(coded, door.timeCheckFlag);
    door.specialResult = coded;
  }
  if (Starts(name, "REVERSECHAR")) {
    std::string reversed = arg;
    StrReverse(reversed);
    door.specialResult = reversed;
  }
  if (Starts(name, "REVERSEBIT")) {
    std::string inverted = arg;
    StrXorByte(inverted, 255);
    door.specialResult = inverted;
  }
}
