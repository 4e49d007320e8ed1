#include "app/index_search.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <utility>

#include "app/app_state.h"
#include "app/config.h"
#include "app/main_menu.h"
#include "app/screens.h"
#include "door/core/door_state.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "drivers/util/number_text.h"
#include "platform/clock.h"
#include "platform/dos.h"

namespace {

enum class ShuffleState { Idle = 0, Starting = 1, Running = 2 };

constexpr int kAskAreaCode = 1;
constexpr int kTypeBits = 30;
constexpr float kMaxShuffleMisses = 100;
constexpr int kCategoryCodeLength = 3;
constexpr size_t kAreaCodeColumn = 5;  // columns 6-8 of an ad line, 0-based
constexpr int kAreaCodeLength = 3;

std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

// The door's whole numbers are rounded the classic way: to the nearest, halves to even.
int WholeNumber(double value) {
  return static_cast<int>(std::nearbyint(value));
}

int CategoryCount() {
  return std::clamp(WholeNumber(app.categoryCount), 0, kMaxCategories);
}

ShuffleState CurrentShuffleState() {
  return static_cast<ShuffleState>(WholeNumber(app.shuffleState));
}

void SetShuffleState(ShuffleState state) {
  app.shuffleState = static_cast<float>(state);
}

int MatchCount() {
  return std::clamp(WholeNumber(app.matchCount), 0, kMaxMatches);
}

// An answer outside the list would read past the category tables; the caller is asked again.
float AskCategory() {
  for (;;) {
    DoorNewLines(1);
    DoorInput("Choose a Category ", 0, 2, 11);
    int category = WholeNumber(TextValue(door.lastInput));
    if (category >= 0 && category <= CategoryCount()) return static_cast<float>(category);
  }
}

void AskAreaCode() {
  InputBox("Choose an Area Code [Enter=Any] ", 3, 0, 11);
  if (!door.lastInput.empty() && TextValue(door.lastInput) > 0) app.areaCodeText = door.lastInput;
}

std::string ReadIndexFile() {
  std::string bytes;
  Trapped(kAppLocation, [&] {
    pc::DosFile file(app.indexDir + kIndexFileName, pc::DosFile::Mode::Input);
    bytes = file.ReadBytes(static_cast<size_t>(file.Length()));
    file.Close();
  });
  return bytes;
}

void StartShuffle() {
  int count = MatchCount();
  for (int k = 1; k <= count; ++k) app.shuffleSlot[k] = 0;
  int partner = app.shuffleSlot[0];
  if (partner >= 1 && partner <= count) {
    app.shuffleSlot[1] = static_cast<int16_t>(partner);
    app.shuffleSlot[partner] = 1;
  }
  app.shuffleSlot[0] = 2;
  app.shuffleMisses = 0;
  SetShuffleState(ShuffleState::Running);
}

void ShufflePick() {
  int count = MatchCount();
  int next = app.shuffleSlot[0];
  // Positions the caller has already been shown keep their ads: exchanging them would show
  // one ad twice and hide another behind the caller.
  int shown = WholeNumber(app.shownUpTo);
  if (next <= shown) {
    next = shown + 1;
    app.shuffleSlot[0] = static_cast<int16_t>(std::min(next, kMaxMatches));
  }
  if (next >= count - 1) {
    SetShuffleState(ShuffleState::Idle);
    return;
  }
  int partner = RandomBetween(static_cast<float>(next + 1), static_cast<float>(count));
  if (app.shuffleSlot[partner] == 0) {
    std::swap(app.matchList[partner], app.matchList[next]);
    app.shuffleSlot[partner] = static_cast<int16_t>(next);
    app.shuffleSlot[next] = static_cast<int16_t>(partner);
    app.shuffleSlot[0] = static_cast<int16_t>(next + 1);
    app.shuffleMisses = 0;
    return;
  }
  app.shuffleMisses = app.shuffleMisses + 1;
  if (app.shuffleMisses > kMaxShuffleMisses) SetShuffleState(ShuffleState::Idle);
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian(const std::string& in, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(in[offset + static_cast<size_t>(i)]);
  return value;
}

// The configuration entry of a category code, as the door finds it: the first one listed.
int CategoryOfCode(const std::string& code) {
  for (int k = 1; k <= CategoryCount(); ++k)
    if (app.categoryCode[k] == code) return k;
  return 0;
}

bool IsAreaCodeNumber(const std::string& field) {
  size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  size_t last = field.find_last_not_of(' ');
  for (size_t i = first; i <= last; ++i)
    if (!std::isdigit(static_cast<unsigned char>(field[i]))) return false;
  return true;
}

// The index record of one ad line, or the reason it cannot have one.
bool IndexLine(const std::string& line, int32_t position, IndexRecord& record,
               std::string& problem) {
  std::string code = line.substr(0, kCategoryCodeLength);
  int category = CategoryOfCode(code);
  if (category == 0) {
    problem = "unknown category code \"" + code + "\"";
    return false;
  }
  int number = WholeNumber(app.categoryNumber[category]);
  if (number < 0 || number > 255) {
    problem = "category \"" + code + "\" has the number " + std::to_string(number) +
              " in Voxa.cfg; index numbers are 0 to 255";
    return false;
  }
  std::string area =
      line.size() > kAreaCodeColumn ? line.substr(kAreaCodeColumn, kAreaCodeLength) : "";
  if (!IsAreaCodeNumber(area)) {
    problem = "area code \"" + area + "\" in columns 6-8 is not a number";
    return false;
  }
  record.category = static_cast<uint8_t>(number);
  record.areaCode = static_cast<int16_t>(std::stoi(area));
  record.textPosition = position;
  return true;
}

}  // namespace

std::string EncodeIndexRecord(const IndexRecord& record) {
  std::string out;
  PutLittleEndian(out, record.category, 1);
  PutLittleEndian(out, static_cast<uint16_t>(record.areaCode), 2);
  PutLittleEndian(out, static_cast<uint32_t>(record.textPosition), 4);
  return out;
}

IndexRecord DecodeIndexRecord(const std::string& bytes, size_t offset) {
  IndexRecord record;
  record.category = static_cast<uint8_t>(bytes[offset]);
  record.areaCode = static_cast<int16_t>(GetLittleEndian(bytes, offset + 1, 2));
  record.textPosition = static_cast<int32_t>(GetLittleEndian(bytes, offset + 3, 4));
  return record;
}

float SearchDialog() {
  app.endMessage = "No Entries Found, ";
  PrintPlain("@X07", 0);
  ShowScreen(app.screenLines, "VOXA3", 1, 3, 1, kScreenAllLineEnds);
  DoorNewLines(1);
  for (int i = 0; i <= CategoryCount(); ++i) PrintPlain(app.categoryMenuLine[i], 1);
  float category = AskCategory();
  size_t chosen = static_cast<size_t>(category);
  PrintPlain(app.categoryMenuLine[chosen], 1);
  // "All" always asks for an area code and searches normally.
  app.categoryFlags[0] = 1;
  app.areaCodeText = "ANY";
  int flags = WholeNumber(app.categoryFlags[chosen]);
  app.categoryType = static_cast<float>((flags & kTypeBits) / 2);
  if ((flags & kAskAreaCode) != 0) AskAreaCode();
  DoorNewLines(1);
  DoorPrint("Searching " + app.categoryMenuLine[chosen] + " for AC:" + app.areaCodeText, 0, 1, 14);
  app.howToShown = 0;
  return category;
}

void BuildMatchList(const std::string& areaCodeText, float category) {
  int chosen = WholeNumber(category);
  bool anyCategory = chosen == 0;
  bool knownCategory = chosen >= 1 && chosen <= kMaxCategories;
  int wanted = knownCategory ? WholeNumber(app.categoryNumber[static_cast<size_t>(chosen)]) : -1;
  int areaCode = WholeNumber(TextValue(areaCodeText));
  std::string index = ReadIndexFile();

  int count = 0;
  // A partial record at the end of the file has no complete text position; it is left out.
  for (size_t at = 0; at + kIndexRecordSize <= index.size(); at += kIndexRecordSize) {
    IndexRecord record = DecodeIndexRecord(index, at);
    if (!anyCategory && record.category != wanted) continue;
    if (areaCode != 0 && record.areaCode != areaCode) continue;
    // Position 0 or below names no line and could not carry a mark.
    if (record.textPosition <= 0) continue;
    if (count == kMaxMatches) break;
    app.matchList[++count] = record.textPosition;
  }
  app.matchCount = static_cast<float>(count);
  app.matchList[0] = count;
  app.shownUpTo = 0;

  if (count > 2) {
    Generator().seed(static_cast<uint32_t>(pc::ClockSeconds() * 1000));
    int partner = RandomBetween(2, static_cast<float>(count));
    app.shuffleSlot[0] = static_cast<int16_t>(partner);
    std::swap(app.matchList[1], app.matchList[partner]);
    SetShuffleState(ShuffleState::Starting);
  } else {
    // A shuffle left over from the previous list would find nothing to exchange.
    SetShuffleState(ShuffleState::Idle);
  }
}

int16_t RandomBetween(float lo, float hi) {
  double r = std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
  double value = std::nearbyint(lo + r * (static_cast<double>(hi) - lo));
  return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

void ShuffleStep() {
  switch (CurrentShuffleState()) {
    case ShuffleState::Starting:
      StartShuffle();
      break;
    case ShuffleState::Running:
      ShufflePick();
      break;
    case ShuffleState::Idle:
      break;
  }
}

std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems) {
  std::string index;
  size_t start = 0;
  int lineNumber = 0;
  while (start < adText.size()) {
    size_t end = adText.find_first_of("\r\n", start);
    if (end == std::string::npos) end = adText.size();
    std::string line = adText.substr(start, end - start);
    size_t next = end;
    if (next < adText.size()) next += adText.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    ++lineNumber;
    IndexRecord record;
    std::string problem;
    if (line.empty()) {
      // Nothing to show: an empty line is no ad.
    } else if (start + 1 > static_cast<size_t>(INT32_MAX)) {
      problems.push_back({lineNumber, "the ad text file is too large for the index"});
      break;
    } else if (IndexLine(line, static_cast<int32_t>(start + 1), record, problem)) {
      index += EncodeIndexRecord(record);
    } else {
      problems.push_back({lineNumber, problem});
    }
    start = next;
  }
  return index;
}
