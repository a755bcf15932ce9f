/*
 * Checks the award roll by its bounds: many draws from a seeded session must touch both ends of
 * the range, a range of no width must give the base, and large amounts must show float rounding.
 */
#include "hostdata/awards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "session/doorsession.h"

namespace quarn::hostdata {
namespace {

// The low end is base times share, rounded half to even; the top is base - 1.
TEST(AwardRoll, AmountsFillTheHalfOpenRange) {
  const struct {
    int32_t base;
    float share;
    float low, high;  // high is never reached
  } cases[] = {
      {1000, 0.25f, 250, 1000},  {2000, 0.5f, 1000, 2000},
      {3000, 0.75f, 2250, 3000}, {10, 0.25f, 2, 10},  // 2.5 rounds to the even 2
      {14, 0.25f, 4, 14},                             // 3.5 rounds to the even 4
      {1, 0.25f, 0, 1},
  };
  DoorSession session;
  session.random.Seed(-43210.5);
  for (const auto& c : cases) {
    float least = 1e30f, most = -1e30f;
    // At most 1000 different amounts per case, so 20000 draws should meet both ends.
    for (int i = 0; i < 20000; ++i) {
      const float amount = AwardRoll(session, c.base, c.share);
      ASSERT_EQ(amount, std::floor(amount));
      least = std::min(least, amount);
      most = std::max(most, amount);
    }
    EXPECT_EQ(least, c.low) << c.base;
    EXPECT_EQ(most, c.high - 1) << c.base;
  }
}

TEST(AwardRoll, EmptySpanGivesTheBase) {
  DoorSession session;
  EXPECT_EQ(AwardRoll(session, 0, 0.75f), 0.0f);
  EXPECT_EQ(AwardRoll(session, 500, 1.0f), 500.0f);
}

TEST(AwardRoll, LargeAmountsAreCarriedInSinglePrecision) {
  DoorSession session;
  session.random.Seed(1);
  for (int i = 0; i < 100; ++i) {
    const float amount = AwardRoll(session, 200000000, 0.75f);
    EXPECT_GE(amount, 150000000.0f);
    // The base itself is allowed here: 199999999 rounds up to 200000000 as a float.
    EXPECT_LE(amount, 200000000.0f);
    // Above 2^27 a float holds only multiples of 16.
    EXPECT_EQ(std::fmod(amount, 16.0f), 0.0f);
  }
}

}  // namespace
}  // namespace quarn::hostdata
