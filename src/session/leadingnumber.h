// Reading numbers the way every settings reader and script command reads them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarn {

// The value of the number at the start of the text. Blanks, tabs, CR and LF are
// skipped wherever they stand (so "1 000" reads 1000); then an optional sign,
// decimal digits with an optional point, an optional exponent (E or D, optional
// sign, digits); or "&H" and hex digits, "&O" or "&" and octal digits, giving an
// integer. Letters in either case. Reading stops at the first byte that does not
// fit; a text without a number gives 0.
double LeadingNumber(std::string_view text);

// Rounds to the nearest integer, ties to even. Throws Fault when the result lies
// outside the target's range (or is not a number).
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);

// LeadingNumber rounded into 16 or 32 bits (throws Fault as above).
inline int16_t LeadingInt16(std::string_view text) { return RoundToInt16(LeadingNumber(text)); }
inline int32_t LeadingInt32(std::string_view text) { return RoundToInt32(LeadingNumber(text)); }

}  // namespace quarn
