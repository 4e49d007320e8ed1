#include "drivers/util/util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"

namespace {

TEST(MakeAttribute, Table) {
  struct Case {
    int16_t fore, back;
    uint8_t attr;
  } cases[] = {
      {7, 0, 0x07},  {14, 1, 0x1E}, {30, 1, 0x9E}, {16, 0, 0x80}, {15, 7, 0x7F},
      {31, 7, 0xFF}, {0, 0, 0x00},  {12, 8, 0x8C},  // out of range: the same arithmetic
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeAttribute(c.fore, c.back), c.attr) << c.fore << "," << c.back;
    uint8_t out = 0x55;
    MakeAttribute(out, c.fore, c.back);
    EXPECT_EQ(out, c.attr) << c.fore << "," << c.back;
  }
}

TEST(ByteRoutines, AndOrXor) {
  struct Case {
    void (*op)(std::string&, uint8_t);
    int16_t value;
    std::string in, out;
  } cases[] = {
      {StrAndByte, 0xDF, "abc", "ABC"},
      {StrOrByte, 0x20, "ABC", "abc"},
      {StrXorByte, 0xFF, std::string("\x00\x0F\xF0", 3), "\xFF\xF0\x0F"},
      {StrXorByte, 256, "same", "same"},  // only the low byte counts
      {StrAndByte, 0x00, "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    c.op(text, uint8_t(c.value));
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(ByteRoutines, XorKeyCyclesTheKeyAndUndoesItself) {
  const std::string plain = "HELLO";
  std::string text = plain;
  StrXorKey(text, "ab");
  ASSERT_EQ(text.size(), 5u);
  // Bytes 0, 2, 4 take key byte 0; bytes 1, 3 take key byte 1: the same mask on each.
  const uint8_t mask = uint8_t(text[0]) ^ 'H' ^ 'a';
  const std::string key = "ababa";
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(uint8_t(text[i]), uint8_t(plain[i] ^ key[i] ^ mask)) << i;
  }
  StrXorKey(text, "ab");
  EXPECT_EQ(text, plain);

  std::string untouched = plain;
  StrXorKey(untouched, "");
  EXPECT_EQ(untouched, plain);
  std::string empty;
  StrXorKey(empty, "key");
  EXPECT_EQ(empty, "");
}

TEST(ByteRoutines, Reverse) {
  for (auto [in, out] : {std::pair<std::string, std::string>{"", ""},
                         {"a", "a"},
                         {"ab", "ba"},
                         {"abcde", "edcba"},
                         {"abcd", "dcba"}}) {
    std::string text = in;
    StrReverse(text);
    EXPECT_EQ(text, out) << in;
  }
}

class FileOpenableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/voxa-util-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Make(const std::string& name) {
    std::ofstream(dir_ + "/" + name) << "x";
    return dir_ + "/" + name;
  }
  std::string dir_;
};

TEST_F(FileOpenableTest, Table) {
  const std::string file = Make("Voxa.cfg");
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
  struct Case {
    std::string name;
    int16_t flag;
  } cases[] = {
      {file, -1},
      {dir_ + "/VOXA.CFG", -1},  // names are matched as DOS matches them
      {dir_ + "/missing.txt", 0},
      {dir_ + "/nodir/Voxa.cfg", 0},
      {dir_ + "/sub", 0},  // a directory is not a file
      {"", 0},
      {file + std::string("\0junk", 5), -1},  // DOS sees the name up to its zero byte
  };
  for (const Case& c : cases) {
    int16_t flag = 7;
    FileOpenable(c.name, flag);
    EXPECT_EQ(flag, c.flag) << c.name;
    EXPECT_EQ(FileOpenable(c.name), c.flag) << c.name;
  }
}

TEST_F(FileOpenableTest, LongNameIsCutTo79Characters) {
  std::string name = dir_ + "/";
  name += std::string(79 - name.size(), 'n');
  ASSERT_EQ(name.size(), 79u);
  Make(name.substr(dir_.size() + 1));
  EXPECT_EQ(FileOpenable(name + std::string(21, 'z')), -1);
}

TEST_F(FileOpenableTest, FileExistsGivesMinusOne) {
  Make("Here.txt");
  float result = 5;
  FileExists(dir_ + "/HERE.TXT", result);
  EXPECT_EQ(result, -1);
  FileExists(dir_ + "/NOTHERE.TXT", result);
  EXPECT_EQ(result, 0);
}

TEST(TrimBothTest, BlanksOnlyAtBothEnds) {
  EXPECT_EQ(TrimBoth("  A B  "), "A B");
  EXPECT_EQ(TrimBoth("   "), "");
  EXPECT_EQ(TrimBoth(""), "");
  EXPECT_EQ(TrimBoth("\tA "), "\tA");
}

void Handler(void*, pc::Regs&) {}

TEST_F(FileOpenableTest, CriticalErrorVectorIsPutBack) {
  int ctx = 0;
  const pc::Vector mine{Handler, &ctx};
  pc::SetVector(pc::kVecCriticalError, mine);
  FileOpenable(Make("a.txt"));
  FileOpenable(dir_ + "/none");
  EXPECT_TRUE(pc::GetVector(pc::kVecCriticalError) == mine);
}

TEST(DayOfWeek, FromTheClock) {
  pc::ManualClock& clock = pc::UseManualClock();
  struct Case {
    int year, month, day;
    int16_t expected;
  } cases[] = {{2026, 12, 20, 1}, {2026, 12, 22, 3}, {2026, 12, 26, 7}};
  for (const Case& c : cases) {
    pc::DateTime when;
    when.year = c.year;
    when.month = c.month;
    when.day = c.day;
    clock.Set(when);
    int16_t day = 0;
    DayOfWeek(day);
    EXPECT_EQ(day, c.expected) << c.day;
  }
  pc::UseSystemClock();
}

TEST(Share, NotInstalledHere) {
  int16_t flag = 5;
  ShareLoaded(flag);
  EXPECT_EQ(flag, 0);
  SetShareRetry(3, 1);  // accepted without effect
}

}  // namespace
