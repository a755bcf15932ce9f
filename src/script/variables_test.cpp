/*
 * Checks the numeric script commands /VAL, /IFVAL and /RAND by handing command lines to a rig and
 * reading back the session's variables and skip marker. Each table row gets a rig of its own, so
 * no value carries over from one row to the next. The outcomes are a stored value, a marker, a
 * reported script error or a thrown Fault. The failing cases also check that the variable or
 * marker is unchanged, because a command stores its result only as its last step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "script/numeric.h"
#include "script/state.h"
#include "session/fault.h"
#include "support/familykit.h"

namespace quarn::script {
namespace {

using familykit::Hand;
using familykit::Reported;
using support::Rig;

// The lines run in order on one rig, so earlier ones set up the value that a later one works on.
// The expected values are compared only after the last line.
struct ValCase {
  std::vector<std::string> lines;
  std::vector<std::pair<int, int32_t>> expected;  // VALn and its value afterwards
};

// A result is rounded once, after the arithmetic: 5 + 2.5 gives 7.5 and so 8, where rounding the
// operand first would give 7. Division is floored before that rounding, so -7/2 goes from -3.5 to
// -4, and 7/2 gives 3 where a tie to even would give 4.
TEST(Val, ArithmeticAndOperands) {
  const ValCase cases[] = {
      {{"/VAL1=5", "/VAL1+2.5"}, {{1, 8}}},  // 7.5 rounds to the even 8
      {{"/VAL1=5", "/VAL1+1.5"}, {{1, 6}}},  // 6.5 rounds to the even 6
      {{"/VAL1=-7", "/VAL1/2"}, {{1, -4}}},  // division rounds down
      {{"/VAL1=7", "/VAL1/2"}, {{1, 3}}},
      {{"/VAL1=7", "/VAL1*3", "/VAL1-1"}, {{1, 20}}},
      {{"/VAL1=5", "/VAL2=VAL1"}, {{2, 5}}},
      {{"/VAL1=5", "/VAL2=-VAL1"}, {{2, 0}}},  // does not begin with VAL
      {{"/VAL1=5", "/VAL1=VAL12"}, {{1, 5}}},  // one character after VAL
      {{"/VAL1=5", "/VAL2=VAL"}, {{2, 0}}},    // too short to name one
      {{"/VAL3=1 000"}, {{3, 1000}}},
      {{"/val4=&h1F"}, {{4, 31}}},
      {{"/VAL1=16777217"}, {{1, 16777216}}},  // the operand is single precision
      {{"/VAL1=-2147483648"}, {{1, INT32_MIN}}},
      {{"/VAL9=1", "/VAL9/4"}, {{9, 0}}},
      {{"/VAL1=9", "/VAL1=CONVERT7"}, {{1, 0}}},
      {{"/VAL1=9", "/VALUE", "/VAL1+", "/VAL1="}, {{1, 9}}},  // shorter than 7: ignored
  };
  for (const ValCase& c : cases) {
    Rig rig;
    // The assertion stops at the first line that does not run cleanly, since the later lines and
    // the expected values depend on it.
    for (const std::string& line : c.lines) ASSERT_FALSE(Hand(rig, line)) << line;
    for (const auto& [n, value] : c.expected) {
      EXPECT_EQ(rig.session.vars->val[static_cast<size_t>(n)], value) << c.lines.back();
    }
  }
}

// CONVERTk takes the number that the string begins with, and the result is then rounded like any
// other: "  -3.5" skips its blanks and ties to the even -4. An empty text, or one that begins with
// a letter, counts as 0 and is no error.
TEST(Val, ConvertReadsAStringVariable) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12abc", 12}, {"", 0}, {"  -3.5", -4}, {"x12", 0}};
  for (const auto& c : cases) {
    Rig rig;
    // Set directly in the state, so the test depends on no string command.
    rig.session.vars->strings[2] = c.text;
    ASSERT_FALSE(Hand(rig, "/VAL1=CONVERT2"));
    EXPECT_EQ(rig.session.vars->val[1], c.value) << c.text;
  }
}

// The variable number is one character read as a number, so a blank or a letter there reads as 0
// and falls outside 1 to 9. In "/VAL1 5" the digit is good and the blank stands in the operator's
// place, which gives the other error.
TEST(Val, ScriptErrorsAssignNothing) {
  const struct {
    const char* line;
    ScriptError code;
  } cases[] = {
      {"/VAL1=VAL0", ScriptError::kBadVariable}, {"/VAL 1=5", ScriptError::kBadVariable},
      {"/VAL0=5", ScriptError::kBadVariable},    {"/VALA=5", ScriptError::kBadVariable},
      {"/VAL1%VAL0", ScriptError::kBadVariable},  // the operand is checked before the operator
      {"/VAL1%5", ScriptError::kBadOperator},    {"/VAL1 5", ScriptError::kBadOperator},
  };
  for (const auto& c : cases) {
    Rig rig;
    // None of the lines below could store 42, so finding it afterwards shows that nothing was
    // assigned.
    rig.session.vars->val[1] = 42;
    EXPECT_TRUE(Hand(rig, c.line)) << c.line;
    EXPECT_TRUE(Reported(rig, c.code)) << c.line;
    EXPECT_EQ(rig.session.vars->val[1], 42) << c.line;
  }
}

// These lines pass the syntax check and fail on their values, so they throw instead of reporting a
// script error. X reads as 0 and divides by zero; -2147483648 - 1 is computed exactly in double
// precision and then does not fit 32 bits.
TEST(Val, DivisionByZeroAndOverflowAreFaults) {
  const struct {
    const char* setup;
    const char* line;
  } cases[] = {
      {"/VAL1=3", "/VAL1/0"},           {"/VAL1=3", "/VAL1/X"},
      {"/VAL1=0", "/VAL1=2147483647"},  // becomes 2^31 in single precision
      {"/VAL1=-2147483648", "/VAL1-1"}, {"/VAL1=3", "/VAL1=CONVERT1"},  // STRING1 holds 1E300
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.session.vars->strings[1] = "1E300";
    ASSERT_FALSE(Hand(rig, c.setup));
    // Read after the setup line, because the rows start from different values.
    const int32_t before = rig.session.vars->val[1];
    EXPECT_THROW(Hand(rig, c.line), Fault) << c.line;
    EXPECT_EQ(rig.session.vars->val[1], before) << c.line;
  }
}

// 99999 * 99999 is 9999800001, beyond the 32-bit limit of 2147483647. The first multiply shows
// that the operand itself is accepted, so the fault comes from the product.
TEST(Val, RepeatedMultiplyOverflows) {
  Rig rig;
  ASSERT_FALSE(Hand(rig, "/VAL1=1"));
  ASSERT_FALSE(Hand(rig, "/VAL1*99999"));
  EXPECT_EQ(rig.session.vars->val[1], 99999);
  EXPECT_THROW(Hand(rig, "/VAL1*99999"), Fault);
  EXPECT_EQ(rig.session.vars->val[1], 99999);
}

// The limit applies to the operand, before any arithmetic or comparison: 7/1E39 would floor to a
// harmless 0 but still faults. 1D400 is already infinite as a double and fails the same test.
TEST(Operand, BeyondSinglePrecisionIsAnOverflow) {
  const struct {
    const char* line;
    bool overflow;
  } cases[] = {
      {"/VAL1/1E39", true},          {"/VAL1*-1E39", true},
      {"/VAL1/CONVERT1", true},       // STRING1 holds 9E99
      {"/VAL1/3.4028236E38", true},   // rounds up to infinity
      {"/VAL1/3.4028235E38", false},  // rounds down to the largest single
      {"/IFVAL1<1E39", true},        {"/IFVAL1>-1E39", true},
      {"/IFVAL1<1D400", true},       {"/IFVAL1<3.4028235E38", false},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.session.vars->val[1] = 7;
    rig.session.vars->strings[1] = "9E99";
    if (c.overflow) {
      EXPECT_THROW(Hand(rig, c.line), Fault) << c.line;
      EXPECT_EQ(rig.session.vars->val[1], 7) << c.line;
    } else {
      // The accepted division stores 0, since 7 over so large a number floors to 0; hence the
      // variable is not compared with 7 here.
      EXPECT_FALSE(Hand(rig, c.line)) << c.line;
    }
    // Holds for both outcomes: a fault comes before the marker is set, and the one /IFVAL that
    // completes is true, as 7 is below the largest single.
    EXPECT_EQ(rig.session.runner->skipMarker, "") << c.line;
  }
}

// The marker carries the number of the variable on the left: "/IFVAL2=VAL1" compares 3 with 10,
// fails and waits for /ENDVAL2. Variables 3 and 9 are not set here and count as 0, so 0<10 holds
// and 0<0 does not.
TEST(IfVal, ComparisonsSetTheEndWordWhenTheyFail) {
  const struct {
    const char* line;
    const char* marker;  // "" when the block runs
  } cases[] = {
      {"/IFVAL1>=10", ""},
      {"/IFVAL1>10", "/ENDVAL1"},
      {"/IFVAL1<=9", "/ENDVAL1"},
      {"/IFVAL1<>9", ""},
      {"/IFVAL1<>10", "/ENDVAL1"},
      {"/IFVAL1=10", ""},
      {"/IFVAL1=10.4", "/ENDVAL1"},  // the operand is not rounded
      {"/IFVAL1<-3", "/ENDVAL1"},
      {"/IFVAL1><5", ""},                // ">" against 0: "<5" reads as 0
      {"/IFVAL1=<3", "/ENDVAL1"},        // "=" against 0 likewise
      {"/IFVAL1=CONVERT1", "/ENDVAL1"},  // no CONVERT words here: 10 = 0
      {"/IFVAL2=VAL1", "/ENDVAL2"},
      {"/IFVAL3<VAL1", ""},
      {"/ifval9<0", "/ENDVAL9"},
      {"/IFVAL1=", ""},  // shorter than 9: ignored, no block
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.session.vars->val[1] = 10;
    rig.session.vars->val[2] = 3;
    // With "10" here the CONVERT1 row would hold if the word were looked up; its failure shows
    // that it is read as plain text, giving 0.
    rig.session.vars->strings[1] = "10";
    ASSERT_FALSE(Hand(rig, c.line)) << c.line;
    EXPECT_EQ(rig.session.runner->skipMarker, c.marker) << c.line;
  }
}

// Only "=" or ">" joins the operator as a second character. So "=>10" is cut into "=>" and 10, and
// no comparison has that name, while the "=<3" of the test above is cut after "=" and is valid.
TEST(IfVal, ScriptErrors) {
  const struct {
    const char* line;
    ScriptError code;
  } cases[] = {
      {"/IFVAL1=>10", ScriptError::kBadComparison}, {"/IFVAL1==3", ScriptError::kBadComparison},
      {"/IFVAL1>>3", ScriptError::kBadComparison},  {"/IFVAL1!3", ScriptError::kBadComparison},
      {"/IFVAL0=3", ScriptError::kBadVariable},     {"/IFVAL1=VAL0", ScriptError::kBadVariable}};
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_TRUE(Hand(rig, c.line)) << c.line;
    EXPECT_TRUE(Reported(rig, c.code)) << c.line;
    EXPECT_EQ(rig.session.runner->skipMarker, "") << c.line;
  }
}

// The value is floor(range * draw) + 1 with the draw in [0, 1). For -3 the product lies above -3
// and up to 0, so the floor runs from -3 to -1 and the value from -2 to 0, apart from a draw of
// exactly 0.
TEST(Rand, ValueLiesInItsRange) {
  const struct {
    const char* line;
    int32_t lowest, highest;
  } cases[] = {
      {"/RAND:6", 1, 6},
      {"/RAND:0", 1, 1},
      {"/RAND:-3", -2, 0},       // 1 only for a draw of exactly 0
      {"/RAND:12345", 1, 1234},  // positions 7 to 10 only
  };
  for (const auto& c : cases) {
    Rig rig;
    // A fixed seed makes the run repeatable. With 20000 draws the widest range, 1234 values, gets
    // about 16 draws for each value, enough to expect both ends.
    rig.session.random.Seed(-31337.5);
    int32_t least = INT32_MAX, most = INT32_MIN;
    for (int i = 0; i < 20000; ++i) {
      ASSERT_FALSE(Hand(rig, c.line));
      least = std::min(least, rig.session.vars->val[1]);
      most = std::max(most, rig.session.vars->val[1]);
    }
    // Equality, not a bound, so a range that came out too narrow fails as well.
    EXPECT_EQ(least, c.lowest) << c.line;
    EXPECT_EQ(most, c.highest) << c.line;
  }
}

}  // namespace
}  // namespace quarn::script
