#include "app/match_list.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "app/app_state.h"
#include "app/index_file.h"
#include "app/session.h"
#include "drivers/util/number_text.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace {

enum class ShuffleState { Idle = 0, Starting = 1, Running = 2 };

constexpr float kMaxShuffleMisses = 100;

// The draws of the first pick and the shuffle, seeded from the clock when a search starts.
struct Draws {
  std::mt19937 generator;
};

std::mt19937& Generator() {
  return pc::The<Draws, pc::ResetOrder::Application>().generator;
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

std::string ReadIndexFile() {
  std::string bytes;
  Trapped(kAppLocation, [&] { bytes = ReadWholeFile(app.indexDir + kIndexFileName); });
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

void MatchListSteps(const std::string& areaCodeText, float category) {
  int chosen = WholeNumber(category);
  bool anyCategory = chosen == 0;
  bool knownCategory = chosen >= 1 && chosen <= kMaxCategories;
  int wanted = knownCategory ? WholeNumber(app.categoryNumber[static_cast<size_t>(chosen)]) : -1;
  int areaCode = WholeNumber(TextValue(areaCodeText));
  std::string index = ReadIndexFile();

  int count = 0;
  // A partial record at the end of the file has no complete text position; it is left out.
  size_t records = IndexRecordBytes(index);
  for (size_t at = 0; at + kIndexRecordSize <= records; at += kIndexRecordSize) {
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

}  // namespace

void BuildMatchList(const std::string& areaCodeText, float category) {
  Trapped(kAppLocation, [&] { MatchListSteps(areaCodeText, category); });
}

int16_t RandomBetween(float lo, float hi) {
  double r = std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
  double value = std::nearbyint(lo + r * (static_cast<double>(hi) - lo));
  return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

void ShuffleStep() {
  // A step is work of the door's own: the platform must not take the poll that makes it for
  // a wait, or the list would be shuffled only as fast as it wakes.
  if (CurrentShuffleState() != ShuffleState::Idle) pc::NoteActivity();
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
