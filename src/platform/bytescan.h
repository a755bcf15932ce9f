// Finding the next byte of a small set in a text eight bytes at a time: the
// colour output and the screen model stop only at control bytes and backticks,
// and most text holds neither.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarn::platform {

// A set of bytes to stop at, indexed by byte.
using StopSet = std::array<bool, 256>;

// The bytes a StopSet may hold: those below 0x20 and the backtick.
constexpr bool MayStopAt(uint8_t byte) { return byte < 0x20 || byte == '`'; }

// The set of the listed bytes; each must be one MayStopAt allows.
template <typename... Bytes>
constexpr StopSet StopAt(Bytes... bytes) {
  StopSet set{};
  ((set[static_cast<uint8_t>(bytes)] = true), ...);
  return set;
}

namespace scan {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = kOnes * 0x80;

// Bit 7 of each byte of the word that may stop a scan. Only the lowest set bit
// is sure (a borrow can set bits above it): the first such byte on a
// little-endian machine.
constexpr uint64_t MayStopBits(uint64_t word) {
  const uint64_t below = (word - kOnes * 0x20) & ~word;
  const uint64_t backtick = word ^ (kOnes * '`');
  return (below | ((backtick - kOnes) & ~backtick)) & kHighBits;
}

}  // namespace scan

// The length of the front of `bytes` that holds no byte of `stops`.
inline size_t LengthBeforeStop(std::string_view bytes, const StopSet& stops) {
  size_t at = 0;
  while (at < bytes.size()) {
    if constexpr (std::endian::native == std::endian::little) {
      if (bytes.size() - at >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        const uint64_t may = scan::MayStopBits(word);
        if (may == 0) {
          at += 8;
          continue;
        }
        at += static_cast<size_t>(std::countr_zero(may)) / 8;
      }
    }
    if (stops[static_cast<uint8_t>(bytes[at])]) return at;
    ++at;
  }
  return bytes.size();
}

}  // namespace quarn::platform
