/*
 * Compares numbers and times turned into text with exact strings, so padding, sign and rounding
 * all count. Two tests change state shared by the whole process, the global locale and the fixed
 * clock, and undo it before they end.
 */
#include "platform/format.h"

#include <cmath>
#include <cstdint>
#include <locale>
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace malvexa::platform {
namespace {

TEST(Format, FixedPointFields) {
  struct Case {
    double x;
    int width, decimals;
    const char* text;
  };
  // 1e300 with 300 decimals would take 301 digits, a point and 300 more, 602 characters, so it
  // gives "?"; -0.06 keeps its sign as -0.1.
  const Case cases[] = {
      {2, 10, 4, "    2.0000"},     {-2.5, 8, 2, "   -2.50"},
      {123456, 10, 4, "123456.0000"},  // wider than the field: never cut
      {0.5, 0, 10, "0.5000000000"},  {3.14159, 0, 0, "3"},
      {-0.00001, 7, 3, "  0.000"},    // rounds to zero: no sign
      {1e-300, 6, 2, "  0.00"},      {2.5, 3, 0, "  2"},  // halves go to even
      {3.5, 3, 0, "  4"},
      {-0.0, 5, 1, "  0.0"},         {-0.04, 0, 1, "0.0"},      {-0.06, 0, 1, "-0.1"},
      {std::nan(""), 5, 2, "  NAN"}, {HUGE_VAL, 2, 2, "+INF"},  {-HUGE_VAL, 6, 2, "  -INF"},
      {1.5, 4, -3, "   2"},  // no negative number of decimals
      {1e300, 0, 300, "?"},   // longer than any field is made
  };
  for (const Case& c : cases) EXPECT_EQ(FixedText(c.x, c.width, c.decimals), c.text) << c.x;
}

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Format, DecimalPointWhateverTheLocale) {
  // The new locale owns the facet and deletes it, so no delete is needed here.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(FixedText(1.25, 6, 2), "  1.25");
  EXPECT_EQ(DefaultRealText(2.5), " 2.50000000000000E+0000");
  std::locale::global(saved);
}

TEST(Format, IntegersRightAligned) {
  EXPECT_EQ(IntText(42, 5), "   42");
  EXPECT_EQ(IntText(-7, 2), "-7");
  EXPECT_EQ(IntText(123456, 3), "123456");
  EXPECT_EQ(IntText(0), "0");
  // The smallest value takes 20 characters with its sign, which leaves two blanks.
  EXPECT_EQ(IntText(INT64_MIN, 22), "  -9223372036854775808");
}

TEST(Format, DefaultRealNotation) {
  EXPECT_EQ(DefaultRealText(-0.25), "-2.50000000000000E-0001");
  EXPECT_EQ(DefaultRealText(0), " 0.00000000000000E+0000");
  EXPECT_EQ(DefaultRealText(12345.5), " 1.23455000000000E+0004");
}

TEST(Clock, FixedTimeGivesDateTextAndMillisecondsInHour) {
  SetFixedClock({2026, 3, 7, 10, 59, 59, 999});
  EXPECT_EQ(DateTimeText(), "07-03-2026 10:59:59");
  // The hour 10 does not count: 3540000 + 59000 + 999 = 3599999, the largest value possible.
  EXPECT_EQ(MillisecondsInHour(), 59 * 60000 + 59 * 1000 + 999);
  ResetClock();
  // Without the fixed time only the range can be checked.
  const int ms = MillisecondsInHour();
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 3600000);
}

}  // namespace
}  // namespace malvexa::platform
