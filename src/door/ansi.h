// Remote colour translation: backtick colour codes into ANSI SGR sequences. Pure
// functions apart from the random generator, which "&" and "i" draw from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {
class Random;
}

namespace quarn::door {

// Replaces each backtick code of the text by ANSI sequences; every other byte is
// copied unchanged. State lives for one call only.
std::string ToAnsi(std::string_view text, Random& random);
// ToAnsi's bytes appended to `out`.
void AppendAnsi(std::string& out, std::string_view text, Random& random);
// "\x1b[" I ";" F ";" B "m" for a foreground code, a background code and an
// attribute (0, or 5 while blinking).
std::string AnsiColour(int16_t fg, int16_t bg, int16_t attr);

}  // namespace quarn::door
