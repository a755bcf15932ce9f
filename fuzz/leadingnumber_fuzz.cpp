// LeadingNumber over arbitrary bytes, and the rounding into 16 and 32 bits.
// The rounding may throw Fault for a value out of range: that is an expected
// outcome, and it must come exactly for the values that do not fit.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "check.h"
#include "session/fault.h"
#include "session/leadingnumber.h"

namespace quarn::fuzz {
namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The rounding contract without the implementation's own arithmetic: nearest
// integer, ties to even, Fault exactly when the result would not fit.
template <typename T, typename Round>
bool CheckRounding(double value, Round round, T& result) {
  bool rounded = true;
  try {
    result = round(value);
  } catch (const Fault&) {
    rounded = false;
  }
  const double low = static_cast<double>(std::numeric_limits<T>::min()) - 0.5;
  const double high = static_cast<double>(std::numeric_limits<T>::max()) + 0.5;
  Require(rounded == (value >= low && value < high), "Fault exactly for values out of range");
  if (!rounded) return false;
  const double distance = std::fabs(value - static_cast<double>(result));
  Require(distance <= 0.5, "rounds to a nearest integer");
  Require(distance < 0.5 || result % 2 == 0, "a tie rounds to the even neighbour");
  return true;
}

// Texts made only of a plain decimal number must read as the C library reads
// them (with D as an exponent letter too).
void CompareWithStrtod(const std::string& compact, double value) {
  if (compact.empty() || compact.find_first_not_of("0123456789.+-eEdD") != std::string::npos)
    return;
  std::string c = compact;
  for (char& ch : c) {
    if (ch == 'd' || ch == 'D') ch = 'e';
  }
  errno = 0;
  const double expected = std::strtod(c.c_str(), nullptr);
  if (errno == ERANGE && !std::isinf(expected)) return;  // underflow: no integer cares
  Require(value == expected, "a plain decimal reads as strtod reads it");
}

// "&H" and hex digits, "&O" or "&" and octal digits: the integer strtoull
// reads, while it is exact in a double (up to 13 digits).
void CompareBased(const std::string& compact, double value) {
  if (compact.size() < 1 || compact[0] != '&') return;
  const char letter = compact.size() > 1 ? compact[1] : '\0';
  const bool hex = letter == 'H' || letter == 'h';
  const size_t at = hex || letter == 'O' || letter == 'o' ? 2 : 1;
  const std::string rest = compact.substr(std::min(at, compact.size()));
  const std::string digits =
      rest.substr(0, rest.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "01234567"));
  if (digits.size() > 13) return;
  const double expected =
      digits.empty() ? 0.0
                     : static_cast<double>(std::strtoull(digits.c_str(), nullptr, hex ? 16 : 8));
  Require(value == expected, "a based number reads as strtoull reads it");
}

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  using namespace quarn::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = LeadingNumber(text);

  std::string compact;
  for (char c : text) {
    if (!IsSkipped(c)) compact += c;
  }
  Require(SameValue(LeadingNumber(compact), value), "blanks, tabs, CR and LF change nothing");
  CompareWithStrtod(compact, value);
  CompareBased(compact, value);

  int16_t r16 = 0;
  int32_t r32 = 0;
  const bool fits16 = CheckRounding<int16_t>(value, RoundToInt16, r16);
  const bool fits32 = CheckRounding<int32_t>(value, RoundToInt32, r32);
  Require(!fits16 || (fits32 && r16 == r32), "16 and 32 bits agree where both fit");
  return 0;
}
