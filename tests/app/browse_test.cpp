#include "app/browse.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "app/app_state.h"

namespace {

// A list of count ads at text positions 100, 200, ...; the listed positions are marked.
void MakeList(int count, std::initializer_list<int> marked = {}) {
  ResetAppState();
  app.matchCount = static_cast<float>(count);
  for (int k = 1; k <= count; ++k) app.matchList[k] = 100 * k;
  for (int k : marked) app.matchList[k] = -app.matchList[k];
  app.markedCount = static_cast<float>(marked.size());
}

TEST(NextPositionTest, PlainAndMarkedSteps) {
  struct Case {
    int count;
    std::initializer_list<int> marked;
    float current, step;
    bool markedOnly;
    float expected;
  } cases[] = {
      {5, {}, 3, 1, false, 4},
      {5, {}, 5, 1, false, 6},   // past the end: the loop goes to the end-of-list prompt
      {5, {}, 1, -1, false, 0},  // the caller clamps to 1
      {5, {4}, 1, 1, true, 4},
      {5, {2, 4}, 4, 1, true, 2},  // wraps past the end
      {5, {3}, 3, 1, true, 3},     // the only marked ad is the one shown
      {5, {1}, 1, 1, true, 1},     // after "No More Entries, " the search starts after 1
      {5, {}, 2, 1, true, 1},      // nothing marked: gives up with position 1
      {0, {}, 1, 1, true, 1},
  };
  for (const Case& c : cases) {
    MakeList(c.count, c.marked);
    app.currentPos = c.current;
    EXPECT_EQ(NextPosition(c.step, c.markedOnly), c.expected)
        << c.current << " step " << c.step << (c.markedOnly ? " marked" : "");
  }
  ResetAppState();
}

TEST(HandleAdKeyTest, MovesThroughTheList) {
  struct Case {
    std::string key;
    float current;
    std::initializer_list<int> marked;
    float expectedPos;
    std::string expectedKey;
  } cases[] = {
      {"N", 2, {}, 3, "N"},     {"X", 2, {}, 3, "X"},   // any other key moves on
      {"D", 2, {}, 3, "D"},     {"N", 5, {}, 6, "N"},   // past the end, like D
      {"\r", 2, {}, 3, "\r"},   {"\r", 5, {}, 5, "D"},  // Enter at the last ad ends the list there
      {"P", 3, {}, 2, "P"},     {"P", 1, {}, 1, "P"},   // not below 1
      {"S", 2, {}, 2, "S"},                             // nothing marked: the same ad again
      {"S", 2, {1, 4}, 4, "S"}, {"S", 4, {1, 4}, 1, "S"},
  };
  for (const Case& c : cases) {
    MakeList(5, c.marked);
    app.currentPos = c.current;
    std::string key = c.key;
    HandleAdKey(key);
    EXPECT_EQ(app.currentPos, c.expectedPos) << "key " << c.key << " at " << c.current;
    EXPECT_EQ(key, c.expectedKey);
  }
  ResetAppState();
}

}  // namespace
