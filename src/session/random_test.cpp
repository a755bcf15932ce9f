/*
 * Checks that Random stays inside [0, 1), repeats its sequence for an equal seed, and spreads Pick
 * evenly over its choices.
 */
#include "session/random.h"

#include <gtest/gtest.h>

#include <array>

namespace quarn {
namespace {

TEST(Random, ValuesLieInTheHalfOpenUnitRange) {
  for (double seed : {0.0, -43200.5, 86399.9, 1e300}) {
    Random random(seed);
    for (int i = 0; i < 10000; ++i) {
      double v = random.Next();
      ASSERT_GE(v, 0.0);
      ASSERT_LT(v, 1.0);
    }
  }
}

TEST(Random, SeedFixesTheSequence) {
  Random a(-1234.25), b(-1234.25), c(-1234.30);
  bool differs = false;
  for (int i = 0; i < 20; ++i) {
    double va = a.Next();
    EXPECT_EQ(va, b.Next());
    // One differing draw is enough; c starts from other seed bits than a and b.
    differs = differs || va != c.Next();
  }
  EXPECT_TRUE(differs);
  a.Seed(7);
  b.Seed(7);
  EXPECT_EQ(a.Next(), b.Next());
}

TEST(Random, PickCoversEveryChoiceEvenly) {
  Random random(-50000.0);
  std::array<int, 6> counts{};
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    int pick = random.Pick(6, 1);
    ASSERT_GE(pick, 1);
    ASSERT_LE(pick, 6);
    // The two ASSERTs above return on a pick outside 1..6, so the index stays within 0..5.
    ++counts[pick - 1];
  }
  // Expected 10000 each; a sound generator stays well inside +-5%.
  for (int n : counts) {
    EXPECT_GT(n, 9500);
    EXPECT_LT(n, 10500);
  }
}

}  // namespace
}  // namespace quarn
