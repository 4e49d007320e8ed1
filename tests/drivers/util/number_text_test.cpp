#include "drivers/util/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

TEST(NumberText, Single) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {5, " 5"},
      {-3, "-3"},
      {0, " 0"},
      {-0.0f, " 0"},
      {.5f, " .5"},
      {-.25f, "-.25"},
      {780, " 780"},
      {1.5f, " 1.5"},
      {25, " 25"},
      {0.1f, " .1"},
      {123.456f, " 123.456"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {9999999, " 9999999"},
      {1234567.75f, " 1234568"},
      {1e7f, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {-1.5e20f, "-1.5E+20"},
      {.001f, " .001"},
      {1.0f / 300, " 3.333333E-03"},
      {1e-10f, " 1E-10"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {86400, " 86400"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(NumberText, Double) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {0.1, " .1"},
      {2.5, " 2.5"},
      {-7, "-7"},
      {300000, " 300000"},
      {1.0 / 3, " .3333333333333333"},
      {1234567890123456.0, " 1234567890123456"},
      {1e16, " 1D+16"},
      {-1e-20, "-1D-20"},
      {1e300, " 1D+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(NumberText, TrimDropsOnlyTheBlank) {
  EXPECT_EQ(NumberTextTrim(25.0f), "25");
  EXPECT_EQ(NumberTextTrim(-2.0f), "-2");
  EXPECT_EQ(NumberTextTrim(.5f), ".5");
  EXPECT_EQ(NumberTextTrim(0.0f), "0");
}

TEST(TextValue, Table) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"", 0},
      {"   42", 42},
      {"\t9", 9},
      {"12abc", 12},
      {"2400 BAUD,N,8,1", 2400},
      {"abc", 0},
      {"-3.5", -3.5},
      {"+7", 7},
      {".5", .5},
      {".", 0},
      {"-", 0},
      {"1E3", 1000},
      {"2.5D-1", .25},
      {"1E", 1},
      {"1E+", 1},
      {"-1 ", -1},
      {"&H3F8", 1016},
      {"&h2e8", 744},
      {"&HFFFF", 65535},
      {"&H", 0},
      {"&Hxyz", 0},
      {"&", 0},
      {std::string("5\0E3", 4), 5},
      {"ANY", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextValue(c.text), c.value) << c.text;
}

// Numbers as they are typed or read from files, on their way into the door's integers.
TEST(WholeValue, TypedAndReadNumbersAreHeldAtTheLimits) {
  const std::string nines(400, '9');
  struct Case {
    std::string text;
    int16_t as16;
    int32_t as32;
  } cases[] = {
      {"9E9", INT16_MAX, INT32_MAX},
      {"-9E9", INT16_MIN, INT32_MIN},
      {"1e999", INT16_MAX, INT32_MAX},
      {"-1D999", INT16_MIN, INT32_MIN},
      {nines, INT16_MAX, INT32_MAX},
      {"-" + nines, INT16_MIN, INT32_MIN},
      {"." + nines, 1, 1},
      {"&H" + std::string(400, 'F'), INT16_MAX, INT32_MAX},
      {"NaN", 0, 0},
      {"nan", 0, 0},
      {"-nan", 0, 0},
      {"NAN(0x1)", 0, 0},
      {"Inf", 0, 0},
      {"-Infinity", 0, 0},
      {"32767.5", INT16_MAX, 32768},
      {"-32768.5", INT16_MIN, -32768},
      {"2.5", 2, 2},  // halves to even
      {"3.5", 4, 4},
      {"-2.5", -2, -2},
      {"32767", INT16_MAX, 32767},  // whole values, at the limits and inside them
      {"-32768", INT16_MIN, -32768},
      {"-32769", INT16_MIN, -32769},
      {"-0", 0, 0},
      {"2", 2, 2},
      {"2147483647", INT16_MAX, INT32_MAX},
      {"2147483648", INT16_MAX, INT32_MAX},
      {"-2147483649", INT16_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    std::string name = c.text.substr(0, 20);
    double value = TextValue(c.text);
    EXPECT_EQ(WholeValue<int16_t>(value), c.as16) << name;
    EXPECT_EQ(WholeValue<int32_t>(value), c.as32) << name;
    EXPECT_EQ(WholeNumber(value), c.as32) << name;
    // The door keeps most numbers as 4-byte reals first.
    EXPECT_EQ(WholeValue<int16_t>(float(value)), c.as16) << name;
  }
  EXPECT_EQ(WholeValue<int32_t>(std::nan("")), 0);
  EXPECT_EQ(WholeValue<int64_t>(1e300), INT64_MAX);
  EXPECT_EQ(WholeValue<uint8_t>(-1), 0);
  EXPECT_EQ(WholeValue<uint8_t>(300), 255);
  EXPECT_EQ(WholeValue<uint8_t>(255), 255);
  EXPECT_EQ(WholeValue<int64_t>(-9.3e18), INT64_MIN);
}

}  // namespace
