// The one uniform generator of the visit. Every random choice takes the integer
// part of n times Next(), plus 1 where the rule says so.
#pragma once

#include <cstdint>

namespace quarn {

class Random {
 public:
  // Seeded from any number; start-up passes the negated time of day.
  explicit Random(double seed = 0.0) { Seed(seed); }
  void Seed(double seed);
  // The next value, uniform in [0, 1).
  double Next();
  // The integer part of n times Next(), plus offset.
  int32_t Pick(int32_t n, int32_t offset = 0) { return static_cast<int32_t>(n * Next()) + offset; }

 private:
  uint64_t state_ = 0;
};

}  // namespace quarn
