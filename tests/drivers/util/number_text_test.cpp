#include "drivers/util/number_text.h"

#include <gtest/gtest.h>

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

}  // namespace
