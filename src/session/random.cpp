#include "session/random.h"

#include <bit>

namespace quarn {

void Random::Seed(double seed) {
  // Any seed, including 0 and negative times of day, gives a usable state:
  // splitmix64 has no bad states.
  state_ = std::bit_cast<uint64_t>(seed) ^ 0x6A09E667F3BCC909ULL;
}

double Random::Next() {
  // splitmix64; the top 53 bits make a double in [0, 1).
  state_ += 0x9E3779B97F4A7C15ULL;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

}  // namespace quarn
