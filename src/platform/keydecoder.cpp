#include "platform/keydecoder.h"

#include <algorithm>
#include <array>

namespace quarn::platform {

namespace {

constexpr char kEsc = 27;
// Longer than any key sequence: bytes past this are no key and are dropped.
constexpr size_t kMaxSequence = 32;

struct FinalKey {
  char final;
  int scan;
};

// Sequences ending in a letter, after "ESC [" or "ESC O" (sorted by letter).
constexpr std::array<FinalKey, 10> kLetterKeys = {{
    {'A', kScanUp},
    {'B', kScanDown},
    {'C', kScanRight},
    {'D', kScanLeft},
    {'F', kScanEnd},
    {'H', kScanHome},
    {'P', kScanF1},
    {'Q', kScanF1 + 1},
    {'R', kScanF1 + 2},
    {'S', kScanF1 + 3},
}};

struct NumberKey {
  int number;
  int scan;
};

// "ESC [ n ~" (sorted by n).
constexpr std::array<NumberKey, 20> kTildeKeys = {{
    {1, kScanHome},    {2, kScanIns},     {3, kScanDel},     {4, kScanEnd},     {5, kScanPgUp},
    {6, kScanPgDn},    {7, kScanHome},    {8, kScanEnd},     {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2}, {14, kScanF1 + 3}, {15, kScanF1 + 4}, {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7}, {20, kScanF1 + 8}, {21, kScanF1 + 9}, {23, kScanF11},    {24, kScanF12},
}};

std::string Extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

DecodedKey Letter(size_t consumed, char final) {
  const auto* it = std::find_if(kLetterKeys.begin(), kLetterKeys.end(),
                                [final](const FinalKey& k) { return k.final == final; });
  return {consumed, it == kLetterKeys.end() ? "" : Extended(it->scan)};
}

// The first parameter of a CSI sequence ("15;2" gives 15); 0 when none.
int FirstNumber(std::string_view params) {
  int number = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    number = std::min(number * 10 + (c - '0'), 1000);
  }
  return number;
}

DecodedKey Tilde(size_t consumed, std::string_view params) {
  const int number = FirstNumber(params);
  const auto* it = std::find_if(kTildeKeys.begin(), kTildeKeys.end(),
                                [number](const NumberKey& k) { return k.number == number; });
  return {consumed, it == kTildeKeys.end() ? "" : Extended(it->scan)};
}

// After "ESC [": parameter bytes, intermediate bytes, one final byte.
DecodedKey Csi(std::string_view pending, bool complete) {
  if (pending.size() > 2 && pending[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (pending.size() == 3) return {complete ? 3u : 0u, ""};
    const char c = pending[3];
    return {4, c >= 'A' && c <= 'E' ? Extended(kScanF1 + (c - 'A')) : ""};
  }
  for (size_t i = 2; i < pending.size(); ++i) {
    const auto c = static_cast<unsigned char>(pending[i]);
    if (i >= kMaxSequence || c < 0x20 || c > 0x7E) return {i, ""};
    if (c >= 0x40) {
      const std::string_view params = pending.substr(2, i - 2);
      if (c == '~') return Tilde(i + 1, params);
      // Private parameters ("?", "<") mark reports, not keys.
      if (!params.empty() && (params[0] < '0' || params[0] > ';')) return {i + 1, ""};
      return Letter(i + 1, static_cast<char>(c));
    }
  }
  return {complete ? pending.size() : 0, ""};
}

}  // namespace

DecodedKey DecodeTerminalKey(std::string_view pending, bool complete) {
  if (pending.empty()) return {};
  if (pending[0] != kEsc) {
    return {1, pending[0] == 127 ? std::string(1, '\b') : std::string(1, pending[0])};
  }
  if (pending.size() == 1) return complete ? DecodedKey{1, "\x1b"} : DecodedKey{};
  if (pending[1] == '[') return Csi(pending, complete);
  if (pending[1] != 'O') return {1, "\x1b"};
  if (pending.size() == 2) return {complete ? 2u : 0u, ""};
  return Letter(3, pending[2]);
}

}  // namespace quarn::platform
