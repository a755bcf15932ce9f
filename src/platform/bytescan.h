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

// Bit 7 of each byte of the word that may stop a scan: set for every such
// byte, and perhaps for others above the first (a borrow can set them).
constexpr uint64_t MayStopBits(uint64_t word) {
  const uint64_t below = (word - kOnes * 0x20) & ~word;
  const uint64_t backtick = word ^ (kOnes * '`');
  return (below | ((backtick - kOnes) & ~backtick)) & kHighBits;
}

}  // namespace scan

// The length of the front of `bytes` that holds no byte of `stops`.
inline size_t LengthBeforeStop(std::string_view bytes, const StopSet& stops) {
  const char* const start = bytes.data();
  const char* const end = start + bytes.size();
  const char* at = start;
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - at >= 8; at += 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);
      // Every byte that may stop has its bit set (the ones above the first
      // may be set wrongly): each is looked up in turn.
      for (uint64_t may = scan::MayStopBits(word); may != 0; may &= may - 1) {
        const char* const candidate = at + std::countr_zero(may) / 8;
        if (stops[static_cast<uint8_t>(*candidate)]) return static_cast<size_t>(candidate - start);
      }
    }
  }
  for (; at < end; ++at) {
    if (stops[static_cast<uint8_t>(*at)]) break;
  }
  return static_cast<size_t>(at - start);
}

}  // namespace quarn::platform
