#include "app/screens.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/config.h"
#include "app/session.h"
#include "door/core/door_state.h"
#include "door/io/prompts.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/dos.h"

namespace {

constexpr int kBufferLines = 25;
constexpr char kTilde = '~';

// Reads the asked lines; returns how many were kept. Nothing is shown until the whole range
// is in, so a slow disk never stalls the caller's screen halfway.
int LoadScreen(std::vector<std::string>& buffer, const std::string& fileName, int first, int last) {
  pc::DosFile file(fileName, pc::DosFile::Mode::Input);
  int read = 0;
  int kept = 0;
  while (read < last && !file.Eof()) {
    std::string line = file.ReadLine();
    ExpandPhoneCode(line);
    read = read + 1;
    if (read >= first) buffer[++kept] = line;
  }
  file.Close();
  buffer[0] = NumberText(static_cast<float>(kept));
  return kept;
}

std::string PhoneText(float index) {
  int entry = WholeNumber(index);
  if (entry < 0 || entry > kMaxPhoneIndex) return {};
  return app.phoneTable[static_cast<size_t>(entry)];
}

}  // namespace

std::string ScreenFileName(const std::string& name) {
  return app.screenDir + name + (door.graphicsMode != 0 ? ".ANS" : ".TXT");
}

void ShowScreen(std::vector<std::string>& buffer, const std::string& name, float first, float& last,
                float clear, float mode) {
  if (clear != 0) NewScreen();
  if (last == 0) last = 25;
  // The buffer holds 25 lines; a longer range keeps its first 25.
  int from = std::max(1, static_cast<int>(first));
  int to = std::min(static_cast<int>(last), from + kBufferLines - 1);
  if (buffer.size() < kBufferLines + 1) buffer.resize(kBufferLines + 1);
  int kept = 0;
  Trapped(kAppLocation, [&] { kept = LoadScreen(buffer, ScreenFileName(name), from, to); });
  if (mode < 0) return;
  Trapped(kAppLocation, [&] {
    float count = static_cast<float>(kept) - 1 + mode;
    if (count > 0) ShowLines(buffer, 0, count);
    // An empty range shows nothing rather than the count text.
    if (mode == 0 && kept > 0) PrintPlain(TrimRight(buffer[kept]), 0);
  });
}

std::string ExpandPhoneCode(std::string& text) {
  size_t open = text.find(kTilde);
  if (open == std::string::npos) return text;
  size_t close = text.find(kTilde, open + 1);
  // A lone tilde is ordinary text.
  if (close == std::string::npos) return text;
  char key = text[open + 1];
  size_t entry = app.phoneKeyMap.find(key);
  // An unknown key reads the map's first two characters, as a key at its very start would.
  std::string digits = entry == std::string::npos ? app.phoneKeyMap.substr(0, 2)
                                                  : app.phoneKeyMap.substr(entry + 1, 2);
  text = text.substr(0, open) + PhoneText(static_cast<float>(TextValue(digits))) +
         text.substr(close + 1);
  return text;
}
