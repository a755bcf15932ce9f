#include "door/ansi.h"

#include <array>

#include "session/random.h"
#include "session/text.h"

namespace quarn::door {
namespace {

// Console colour code (0..15) to ANSI colour number; 8..15 are the bright ones.
constexpr std::array<int16_t, 16> kAnsiOfCode = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

enum class Remote { kForeground, kRandomForeground, kBackground, kRandomBackground, kBlinkToggle, kBlinkOff };

struct RemoteCode {
  char byte;
  Remote kind;
  int16_t value;
};

// The remote meaning of each code byte, in the order the rows are tried.
constexpr std::array<RemoteCode, 38> kRemoteCodes = {{
    {'}', Remote::kForeground, 0},       {'1', Remote::kForeground, 1},
    {'2', Remote::kForeground, 2},       {'3', Remote::kForeground, 3},
    {'4', Remote::kForeground, 4},       {'5', Remote::kForeground, 5},
    {'6', Remote::kForeground, 6},       {'7', Remote::kForeground, 7},
    {'8', Remote::kForeground, 8},       {'9', Remote::kForeground, 9},
    {'0', Remote::kForeground, 10},      {'!', Remote::kForeground, 11},
    {'@', Remote::kForeground, 12},      {'#', Remote::kForeground, 13},
    {'$', Remote::kForeground, 14},      {'%', Remote::kForeground, 15},
    {'^', Remote::kForeground, 15},      {'&', Remote::kRandomForeground, 0},
    {'(', Remote::kBlinkOff, 0},         {'`', Remote::kBlinkToggle, 0},
    {'A', Remote::kBackground, 1},       {'a', Remote::kBackground, 1},
    {'B', Remote::kBackground, 2},       {'b', Remote::kBackground, 2},
    {'C', Remote::kBackground, 3},       {'c', Remote::kBackground, 3},
    {'D', Remote::kBackground, 4},       {'d', Remote::kBackground, 4},
    {'E', Remote::kBackground, 5},       {'e', Remote::kBackground, 5},
    {'F', Remote::kBackground, 6},       {'f', Remote::kBackground, 6},
    {'G', Remote::kBackground, 7},       {'g', Remote::kBackground, 7},
    {'H', Remote::kBackground, 0},       {'h', Remote::kBackground, 0},
    {'I', Remote::kRandomBackground, 0}, {'i', Remote::kRandomBackground, 0},
}};

struct AnsiState {
  int16_t fgCode = 0;
  int16_t bgCode = 0;
  int16_t attr = 0;
  bool blinking = false;
  bool resetAtEnd = false;
};

const RemoteCode* FindRemoteCode(char byte) {
  for (const RemoteCode& code : kRemoteCodes) {
    if (code.byte == byte) return &code;
  }
  return nullptr;
}

// The sequence that switches blinking off and sends the colours again.
std::string BlinkOff(AnsiState& state) {
  state.attr = 0;
  state.blinking = false;
  return "\x1b[0m" + AnsiColour(state.fgCode, state.bgCode, 0);
}

std::string Translate(const RemoteCode& code, AnsiState& state, Random& random) {
  switch (code.kind) {
    case Remote::kForeground:
    case Remote::kRandomForeground:
      state.fgCode = code.kind == Remote::kForeground ? code.value : static_cast<int16_t>(random.Pick(15, 1));
      return AnsiColour(state.fgCode, state.bgCode, state.attr);
    case Remote::kBackground:
    case Remote::kRandomBackground:
      state.bgCode = code.kind == Remote::kBackground ? code.value : static_cast<int16_t>(random.Pick(8));
      state.resetAtEnd = true;
      return AnsiColour(state.fgCode, state.bgCode, state.attr);
    case Remote::kBlinkOff:
      return BlinkOff(state);
    case Remote::kBlinkToggle:
      state.resetAtEnd = true;
      if (state.blinking) return BlinkOff(state);
      state.attr = 5;
      state.blinking = true;
      return "\x1b[5m";
  }
  return "";
}

}  // namespace

std::string AnsiColour(int16_t fg, int16_t bg, int16_t attr) {
  const int c = (fg >= 0 && fg < 16) ? kAnsiOfCode[fg] : 0;
  const int intensity = c < 8 ? attr : 1;
  const int f = c < 8 ? 30 + c : 22 + c;
  const int b = 40 + ((bg >= 1 && bg <= 7) ? kAnsiOfCode[bg] : 0);
  return "\x1b[" + NumberText(intensity) + ";" + NumberText(f) + ";" + NumberText(b) + "m";
}

std::string ToAnsi(std::string_view text, Random& random) {
  AnsiState state;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;
    const RemoteCode* code = FindRemoteCode(text[++i]);
    if (code != nullptr) out += Translate(*code, state, random);
  }
  if (state.resetAtEnd) out += AnsiColour(3, 0, 0);
  return out;
}

}  // namespace quarn::door
