// Remote colour translation: backtick colour codes into ANSI SGR sequences. Pure
// functions apart from the random generator, which "&" and "i" draw from.
#pragma once

#include <array>
#include <cstddef>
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
// What WriteAnsiSeeing saw of a text besides translating it: its code bytes
// (the first kKept of them) and whether a byte stands in it that the local
// screen reads as a control (8, 10, 13, 27), or a backtick ends it.
struct AnsiSeen {
  static constexpr size_t kKept = 32;
  std::array<char, kKept> codes{};
  size_t count = 0;  // all the codes
  bool controls = false;
};
// ToAnsi's bytes written from the start of `room`, which only ever grows (so a
// room kept from text to text is never filled first), noting what it sees: how
// many bytes it wrote, or std::string::npos, with no colour drawn, at the first
// code that draws a random colour.
size_t WriteAnsiSeeing(std::string& room, std::string_view text, Random& random, AnsiSeen& seen);
// "\x1b[" I ";" F ";" B "m" for a foreground code, a background code and an
// attribute (0, or 5 while blinking).
std::string AnsiColour(int16_t fg, int16_t bg, int16_t attr);

}  // namespace quarn::door
