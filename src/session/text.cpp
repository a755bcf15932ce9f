#include "session/text.h"

#include <cstring>

namespace quarn {

std::string PadRight(std::string_view text, int w) {
  // A negative width cast to size_t would become a huge length.
  if (w <= 0) return std::string();
  std::string out(text.substr(0, static_cast<size_t>(w)));
  out.resize(static_cast<size_t>(w), ' ');
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  UpperAsciiInPlace(out);
  return out;
}

void UpperAsciiInPlace(std::string& text) {
  // Eight bytes at a time: in each byte below 128, bit 7 of (low seven bits +
  // 0x80 - 'a') says ">= 'a'" and of (+ 0x80 - 'z' - 1) says "> 'z'"; no sum
  // carries into the next byte. A lower-case letter loses its 0x20 bit.
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = kOnes * 0x80;
  char* const p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    const uint64_t low = word & ~kHighs;
    const uint64_t fromA = low + kOnes * (0x80 - 'a');
    const uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
    word ^= (fromA & ~pastZ & ~word & kHighs) >> 2;
    std::memcpy(p + i, &word, 8);
  }
  for (; i < n; ++i) {
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 32);
  }
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimLeft(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  // A text of nothing but blanks gives npos, and substr(npos) would throw.
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string NumberText(int64_t value) { return std::to_string(value); }

std::string_view Mid(std::string_view text, size_t from, size_t count) {
  size_t start = from == 0 ? 0 : from - 1;
  // substr throws for a start beyond the size, so this test comes first.
  if (start >= text.size()) return std::string_view();
  return text.substr(start, count);
}

}  // namespace quarn
