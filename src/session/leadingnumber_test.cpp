/*
 * Checks text-to-number reading and rounding to 16 and 32 bits, first apart and then joined. A
 * table of texts runs through LeadingNumber, further tests take exponents beyond the double range
 * and long digit strings, and the rounding tests feed doubles straight to RoundToInt16 and
 * RoundToInt32. The last test goes from text to integer, where a value outside the target type
 * surfaces as a Fault.
 */
#include "session/leadingnumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "session/fault.h"

namespace quarn {
namespace {

struct NumberCase {
  std::string text;
  double value;
};

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  // A text that stops fitting keeps what was read so far: "&18" gives 1 because 8 is no octal
  // digit, and "1E" gives 1 because an exponent without digits counts as 0.
  const NumberCase cases[] = {
      {"1 000", 1000},
      {"-2.5E1", -25},
      {"1D2", 100},
      {"1d2", 100},
      {"2e-1", 0.2},
      {"1E+3", 1000},
      {"1E", 1},
      {"&HFF", 255},
      {"&hff", 255},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&H", 0},
      {"&", 0},
      {"12abc", 12},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {".", 0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {" \t\r\n7", 7},
      {"1\t2\r3\n4", 1234},
      {"- 4 2", -42},
      {"1 E 2", 100},
      {"0012", 12},
      {"abc", 0},
      {"3-4", 3},
      {"1e-400", 0},
      {"0.0000000000000000000001e-400", 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(LeadingNumber, HugeExponentGivesInfinityNotGarbage) {
  EXPECT_TRUE(std::isinf(LeadingNumber("1E999")));
  EXPECT_LT(LeadingNumber("-1E999"), 0);
  // Thirty digits put the leading one 29 places above the units, and 300 + 29 is above 0, so
  // OverflowsUpward picks infinity rather than 0.
  EXPECT_TRUE(std::isinf(LeadingNumber("123456789012345678901234567890E300")));
  EXPECT_THROW(LeadingInt32("1E999"), Fault);
}

TEST(LeadingNumber, ManyDigitsConvertExactly) {
  // 0.1 + 0.2 style drift would show if the digits were summed by hand.
  EXPECT_EQ(LeadingNumber("0.3"), 0.3);
  EXPECT_EQ(LeadingNumber("123456789.123456789"), 123456789.123456789);
}

TEST(Rounding, TiesGoToEven) {
  const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4},    {-2.5, -2},  {-3.5, -4}, {0.5, 0},
                                          {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.4, 0}};
  for (auto [value, expected] : cases) {
    EXPECT_EQ(RoundToInt16(value), expected) << value;
    EXPECT_EQ(RoundToInt32(value), expected) << value;
  }
}

TEST(Rounding, LimitsOfTheRange) {
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  EXPECT_EQ(RoundToInt16(-32768.5), -32768);  // tie to the even -32768
  EXPECT_EQ(RoundToInt32(2147483647.0), 2147483647);
  EXPECT_EQ(RoundToInt32(-2147483648.0), INT32_MIN);
  // 32767.5 is a tie that goes to the even 32768, one past the limit. NAN fails both comparisons
  // in RoundInto, whose negated test then throws.
  const double outside16[] = {32767.5, 32768, -32769, -32768.51, NAN, INFINITY, -INFINITY};
  for (double v : outside16) EXPECT_THROW(RoundToInt16(v), Fault) << v;
  const double outside32[] = {2147483647.5, 2147483648.0, -2147483649.0, NAN, INFINITY};
  for (double v : outside32) EXPECT_THROW(RoundToInt32(v), Fault) << v;
}

TEST(Rounding, LeadingIntegersFromText) {
  EXPECT_EQ(LeadingInt16("2.5"), 2);
  EXPECT_EQ(LeadingInt16("&HFF"), 255);
  EXPECT_EQ(LeadingInt32("99999999"), 99999999);
  EXPECT_THROW(LeadingInt16("40000"), Fault);
  EXPECT_THROW(LeadingInt32("99999999999"), Fault);
}

}  // namespace
}  // namespace quarn
