// Small text helpers shared by every subsystem. Texts are CP437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

// The first w characters of the text, padded with blanks to exactly w.
std::string PadRight(std::string_view text, int w);
// Letters a..z turned into A..Z; every other byte unchanged.
std::string UpperAscii(std::string_view text);
// UpperAscii of the text, in place (no allocation).
void UpperAsciiInPlace(std::string& text);
// Letters A..Z turned into a..z.
std::string LowerAscii(std::string_view text);
// Trailing blanks (byte 32 only) removed.
std::string TrimRight(std::string_view text);
// Leading blanks (byte 32 only) removed.
std::string TrimLeft(std::string_view text);
// Both ends.
std::string Trim(std::string_view text);
// Decimal text: "-" before a negative value, no blanks.
std::string NumberText(int64_t value);
// True when the text begins with the prefix.
inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
// Characters from 1-based position `from`, at most `count` of them ("" when
// `from` lies past the end; position 0 counts as 1).
std::string_view Mid(std::string_view text, size_t from, size_t count = std::string_view::npos);

}  // namespace quarn
