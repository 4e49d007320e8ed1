#include "app/match_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/index_file.h"
#include "platform/machine/clock.h"
#include "platform/machine/world.h"

namespace {

// A match list built from an index file in a fresh temporary directory.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetWorld();
    pc::UseManualClock();
    std::string templ = (std::filesystem::temp_directory_path() / "voxa_search_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    app.indexDir = dir_ + "/";
    app.categoryCount = 3;
    app.categoryNumber = {0, 1, 2, 7};
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    pc::UseSystemClock();
    pc::ResetWorld();
  }

  void WriteIndex(const std::vector<IndexRecord>& records, const std::string& tail = "") {
    std::ofstream out(dir_ + "/voxaidx.idx", std::ios::binary);
    for (const IndexRecord& r : records) out << EncodeIndexRecord(r);
    out << tail;
  }

  static std::vector<int32_t> List() {
    int n = static_cast<int>(app.matchCount);
    return std::vector<int32_t>(app.matchList.begin() + 1, app.matchList.begin() + 1 + n);
  }

  // Records at text positions 1, 2, ... n in category byte 1, area code 212.
  static std::vector<IndexRecord> Plain(int n) {
    std::vector<IndexRecord> records;
    for (int i = 1; i <= n; ++i) records.push_back({1, 212, i});
    return records;
  }

  // Runs the background shuffle to its end; returns the number of steps it took.
  static int ShuffleToEnd(int limit = 100000) {
    int steps = 0;
    while (app.shuffleState != 0 && steps < limit) {
      ShuffleStep();
      ++steps;
    }
    return steps;
  }

  std::string dir_;
};

TEST_F(SearchTest, CategoryAndAreaCodeSelectRecords) {
  WriteIndex({{1, 212, 10}, {2, 212, 20}, {1, 305, 30}, {7, 212, 40}, {2, 305, 50}});
  struct Case {
    std::string area;
    float category;
    std::vector<int32_t> expected;  // sorted: the random first pick moves one entry
  } cases[] = {
      {"ANY", 0, {10, 20, 30, 40, 50}},
      {"212", 0, {10, 20, 40}},
      {"ANY", 2, {20, 50}},
      {"305", 1, {30}},
      {"212", 3, {40}},
      {"415", 0, {}},
      {"ANY", 9, {}},  // not a configured category
      // Typed numbers beyond any integer: no area code and no category, never undefined.
      {"9E9", 0, {}},
      {"-9E9", 0, {}},
      {"1E999", 0, {}},
      {std::string(400, '9'), 0, {}},
      {"ANY", 9e9f, {}},
      {"ANY", -9e9f, {}},
  };
  for (const Case& c : cases) {
    BuildMatchList(c.area, c.category);
    std::vector<int32_t> got = List();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.area << " category " << c.category;
    EXPECT_EQ(app.matchList[0], static_cast<int32_t>(got.size()));
  }
}

TEST_F(SearchTest, OneAndTwoMatchesStayInFileOrderWithoutShuffle) {
  for (int n : {1, 2}) {
    WriteIndex(Plain(n));
    app.shuffleState = 2;  // a shuffle left over from an earlier list
    BuildMatchList("ANY", 0);
    std::vector<int32_t> expected;
    for (int i = 1; i <= n; ++i) expected.push_back(i);
    EXPECT_EQ(List(), expected);
    ShuffleStep();
    EXPECT_EQ(app.shuffleState, 0);
    EXPECT_EQ(List(), expected);
  }
}

TEST_F(SearchTest, ThreeMatchesExchangeTheFirstOnceAndShuffleEndsAtOnce) {
  WriteIndex(Plain(3));
  std::map<int32_t, int> firsts;
  for (int second = 0; second < 40; ++second) {
    pc::UseManualClock().Advance(second + 0.37);
    BuildMatchList("ANY", 0);
    std::vector<int32_t> got = List();
    ASSERT_TRUE(got == std::vector<int32_t>({2, 1, 3}) || got == std::vector<int32_t>({3, 2, 1}))
        << got[0] << got[1] << got[2];
    ++firsts[got[0]];
    EXPECT_EQ(app.shuffleState, 1);
    ShuffleStep();  // start
    EXPECT_EQ(app.shuffleState, 2);
    ShuffleStep();  // next = 2 is not below 2
    EXPECT_EQ(app.shuffleState, 0);
    EXPECT_EQ(List(), got);
  }
  EXPECT_EQ(firsts.size(), 2u) << "both partners should come up over 40 searches";
}

TEST_F(SearchTest, MoreThanFourThousandMatchesKeepTheFirstFourThousand) {
  // 5,000 records make an index larger than 32,767 bytes; the last 999 do not match.
  std::vector<IndexRecord> records = Plain(4001);
  for (int i = 0; i < 999; ++i) records.push_back({2, 212, 90000 + i});
  WriteIndex(records);
  BuildMatchList("ANY", 1);
  EXPECT_EQ(app.matchCount, 4000);
  std::vector<int32_t> got = List();
  std::sort(got.begin(), got.end());
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(got[i], i + 1);
}

// The lists take their storage at their first use: before it, after a reset and in a copy
// they read as the fixed tables they are.
TEST_F(SearchTest, TheListsReadAsZeroedTablesBeforeUseAfterAResetAndInACopy) {
  EXPECT_EQ(app.matchList[kMaxMatches], 0);
  EXPECT_EQ(app.shuffleSlot[0], 0);
  WriteIndex(Plain(40));
  BuildMatchList("212", 1);
  ShuffleToEnd();
  AppState copy = app;
  EXPECT_TRUE(std::equal(copy.matchList.begin(), copy.matchList.end(), app.matchList.begin()));
  EXPECT_TRUE(
      std::equal(copy.shuffleSlot.begin(), copy.shuffleSlot.end(), app.shuffleSlot.begin()));
  ResetAppState();
  auto zero = [](auto v) { return v == 0; };
  EXPECT_TRUE(std::all_of(app.matchList.begin(), app.matchList.end(), zero));
  EXPECT_TRUE(std::all_of(app.shuffleSlot.begin(), app.shuffleSlot.end(), zero));
  app = copy;
  EXPECT_EQ(List(), std::vector<int32_t>(copy.matchList.begin() + 1, copy.matchList.begin() + 41));
  EXPECT_EQ(app.matchList.size(), size_t{kMaxMatches} + 1);
}

TEST_F(SearchTest, PartialRecordAndPositionsBelowOneAreLeftOut) {
  WriteIndex({{1, 212, 5}, {1, 212, 0}, {1, 212, -9}, {1, 212, 6}}, std::string("\x01\xD4\x00", 3));
  BuildMatchList("ANY", 0);
  EXPECT_EQ(List(), std::vector<int32_t>({5, 6}));
}

TEST_F(SearchTest, ShuffleEndsWithAPermutationAndMarksTravel) {
  WriteIndex(Plain(60));
  BuildMatchList("ANY", 0);
  app.matchList[7] = -app.matchList[7];
  int32_t marked = -app.matchList[7];
  int steps = ShuffleToEnd();
  EXPECT_EQ(app.shuffleState, 0);
  EXPECT_LT(steps, 100000);
  std::vector<int32_t> got = List();
  EXPECT_EQ(std::count(got.begin(), got.end(), -marked), 1);
  for (int32_t& v : got) v = std::abs(v);
  std::sort(got.begin(), got.end());
  for (int i = 0; i < 60; ++i) ASSERT_EQ(got[i], i + 1);
  // Either every position up to matchCount - 2 was filled, or 101 picks in a row missed.
  EXPECT_TRUE(app.shuffleSlot[0] >= 59 || app.shuffleMisses > 100) << app.shuffleSlot[0];
}

TEST_F(SearchTest, ShuffleGivesUpAfterOneHundredAndOneMisses) {
  app.matchCount = 10;
  app.shuffleState = 2;
  app.shuffleSlot[0] = 2;
  for (int k = 3; k <= 10; ++k) app.shuffleSlot[k] = 1;  // every partner already used
  for (int i = 0; i < 100; ++i) ShuffleStep();
  EXPECT_EQ(app.shuffleState, 2);
  ShuffleStep();
  EXPECT_EQ(app.shuffleState, 0);
  EXPECT_EQ(app.shuffleSlot[0], 2);
}

TEST_F(SearchTest, NewListStartsWithNoMisses) {
  WriteIndex(Plain(10));
  app.shuffleMisses = 100;
  BuildMatchList("ANY", 0);
  ShuffleStep();
  EXPECT_EQ(app.shuffleMisses, 0);
}

TEST_F(SearchTest, ShuffleLeavesPositionsAlreadyShown) {
  WriteIndex(Plain(200));
  BuildMatchList("ANY", 0);
  ShuffleStep();
  std::vector<int32_t> before = List();
  app.shownUpTo = 50;
  ShuffleToEnd();
  std::vector<int32_t> after = List();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 50, after.begin()));
  EXPECT_NE(before, after);
}

TEST(RandomBetweenTest, StaysInRangeWithEndsHalfAsLikely) {
  std::map<int, int> seen;
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) ++seen[RandomBetween(2, 5)];
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.begin()->first, 2);
  EXPECT_EQ(seen.rbegin()->first, 5);
  // Expected shares 1/6, 1/3, 1/3, 1/6.
  EXPECT_NEAR(seen[2], draws / 6, draws / 60);
  EXPECT_NEAR(seen[3], draws / 3, draws / 60);
  EXPECT_NEAR(seen[5], draws / 6, draws / 60);
  EXPECT_EQ(RandomBetween(7, 7), 7);
}

}  // namespace
