#include "door/ansi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "door/codeindex.h"
#include "platform/bytescan.h"
#include "session/random.h"

namespace quarn::door {
namespace {

// Console colour code (0..15) to ANSI colour number; 8..15 are the bright ones.
constexpr std::array<int16_t, 16> kAnsiOfCode = {0, 4,  2,  6,  1, 5,  3,  7,
                                                 8, 12, 10, 14, 9, 13, 11, 15};

// The random kinds and the two blink kinds ignore the value of their row, which is 0 in the table.
enum class Remote {
  kForeground,
  kRandomForeground,
  kBackground,
  kRandomBackground,
  kBlinkToggle,
  kBlinkOff
};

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

constexpr CodeIndex kRemoteIndex(kRemoteCodes);

// attr and blinking change together: 5 and true, or 0 and false. Once resetAtEnd is set, nothing
// in the call clears it, not even switching the blinking off.
struct AnsiState {
  int16_t fgCode = 0;
  int16_t bgCode = 0;
  int16_t attr = 0;
  bool blinking = false;
  bool resetAtEnd = false;
};

constexpr uint64_t kOnes = 0x0101010101010101;

// The longest sequence one code gives: blink off and the colours again.
constexpr size_t kLongestCodeBytes = 4 + 2 + 6 + 7;  // "\x1b[0m", "\x1b[", "-32768", ";3F;4Bm"

// Writes the sequence at `out`; the end of what it wrote. Its colour numbers
// are always 30-37 and 40-47.
char* PutAnsiColour(char* out, int16_t fg, int16_t bg, int16_t attr) {
  const int c = (fg >= 0 && fg < 16) ? kAnsiOfCode[fg] : 0;
  const int intensity = c < 8 ? attr : 1;
  const int f = c % 8;
  const int b = (bg >= 1 && bg <= 7) ? kAnsiOfCode[bg] : 0;
  constexpr size_t kLongestNumber = 6;  // "-32768"
  *out++ = '\x1b';
  *out++ = '[';
  if (intensity >= 0 && intensity <= 9) {
    *out++ = static_cast<char>('0' + intensity);  // all but a script's odd attribute
  } else {
    out = std::to_chars(out, out + kLongestNumber, intensity).ptr;
  }
  const std::array<char, 7> colours = {
      ';', '3', static_cast<char>('0' + f), ';', '4', static_cast<char>('0' + b), 'm'};
  return std::copy(colours.begin(), colours.end(), out);
}

char* PutText(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// What a code sends nearly always: "\x1b[I;3F;4Bm" for a foreground code 0..15,
// a background code 0..7 and an attribute of 0 or 5, ten bytes in a slot of
// sixteen so that one copy writes it, made as PutAnsiColour makes them.
constexpr size_t kColourSequence = 10;
struct ColourSequences {
  std::array<std::array<char, 16>, 2 * 16 * 8> slots{};
  constexpr ColourSequences() {
    for (int blinking = 0; blinking < 2; ++blinking) {
      for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          const int c = kAnsiOfCode[fg], b = bg >= 1 ? kAnsiOfCode[bg] : 0;
          std::array<char, 16>& slot = slots[Slot(fg, bg, blinking != 0)];
          const char sequence[] = {'\x1b', '[', static_cast<char>('0' + (c < 8 ? 5 * blinking : 1)),
                                   ';',    '3', static_cast<char>('0' + c % 8),
                                   ';',    '4', static_cast<char>('0' + b),
                                   'm'};
          static_assert(sizeof sequence == kColourSequence);
          for (size_t i = 0; i < kColourSequence; ++i) slot[i] = sequence[i];
        }
      }
    }
  }
  static constexpr size_t Slot(int fg, int bg, bool blinking) {
    return (static_cast<size_t>(blinking) * 16 + static_cast<size_t>(fg)) * 8 +
           static_cast<size_t>(bg);
  }
};
constexpr ColourSequences kColourSequences;

// PutAnsiColour of the colours of AppendAnsi's state (a code 0..15, a
// background 0..7, blinking or not), in one copy: once for nearly every code.
[[gnu::always_inline]] inline char* PutStateColour(char* out, const AnsiState& state) {
  const size_t slot = ColourSequences::Slot(state.fgCode & 15, state.bgCode & 7, state.blinking);
  std::memcpy(out, kColourSequences.slots[slot].data(), 16);
  return out + kColourSequence;
}

// The sequence that switches blinking off and sends the colours again.
char* BlinkOff(AnsiState& state, char* out) {
  state.attr = 0;
  state.blinking = false;
  return PutAnsiColour(PutText(out, "\x1b[0m"), state.fgCode, state.bgCode, 0);
}

[[gnu::always_inline]] inline char* Translate(const RemoteCode& code, AnsiState& state,
                                              Random& random, char* out) {
  switch (code.kind) {
    case Remote::kForeground:
    case Remote::kRandomForeground:
      state.fgCode =
          code.kind == Remote::kForeground ? code.value : static_cast<int16_t>(random.Pick(15, 1));
      return PutStateColour(out, state);
    case Remote::kBackground:
    case Remote::kRandomBackground:
      state.bgCode =
          code.kind == Remote::kBackground ? code.value : static_cast<int16_t>(random.Pick(8));
      state.resetAtEnd = true;
      return PutStateColour(out, state);
    case Remote::kBlinkOff:
      return BlinkOff(state, out);
    case Remote::kBlinkToggle:
      state.resetAtEnd = true;
      if (state.blinking) return BlinkOff(state, out);
      state.attr = 5;
      state.blinking = true;
      return PutText(out, "\x1b[5m");
  }
  return out;
}

}  // namespace

std::string AnsiColour(int16_t fg, int16_t bg, int16_t attr) {
  std::array<char, kLongestCodeBytes> sequence;
  const char* end = PutAnsiColour(sequence.data(), fg, bg, attr);
  return std::string(sequence.data(), static_cast<size_t>(end - sequence.data()));
}

namespace {

// The bytes the local screen reads as controls in any state.
constexpr std::array<bool, 256> kControls = [] {
  std::array<bool, 256> controls{};
  controls['\b'] = controls['\n'] = controls['\r'] = controls['\x1b'] = true;
  return controls;
}();
constexpr bool IsControl(char c) { return kControls[static_cast<uint8_t>(c)]; }

// Bit 7 of each backtick byte of the word and, when seeing, of each byte below
// 32 (bits above the first may be set wrongly).
template <bool kSeeing>
uint64_t StopBits(uint64_t word) {
  if constexpr (kSeeing) return platform::scan::MayStopBits(word);
  const uint64_t backticks = word ^ (kOnes * '`');
  return (backticks - kOnes) & ~backticks & (kOnes * 0x80);
}

// The room WriteAnsi needs for a text of `length` bytes: a code's two bytes give
// at most kLongestCodeBytes, a plain byte one, so ten bytes of room for each
// byte of text, the colours at the end and eight bytes for the last word copied.
constexpr size_t kRoomPerByte = (kLongestCodeBytes + 1) / 2;
constexpr size_t RoomFor(size_t length) { return length * kRoomPerByte + kLongestCodeBytes + 8; }

// Translates the text into `room` (RoomFor its length), by pointer;
// how many bytes it wrote, or npos when seeing a code that draws a random colour.
template <bool kSeeing>
size_t WriteAnsi(char* const room, std::string_view text, Random& random, AnsiSeen* seen) {
  AnsiState state;
  char* put = room;
  // The runs between codes are short, shorter than a search and a copy call
  // would be worth: eight bytes are copied at a time (the room has space for
  // eight more) and the backtick among them looked for in the word.
  const char* from = text.data();
  const char* const end = from + text.size();
  while (from < end) {
    if constexpr (std::endian::native == std::endian::little) {
      if (end - from >= 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(put, &word, 8);
        const uint64_t stops = StopBits<kSeeing>(word);
        const size_t plain = stops == 0 ? 8 : std::countr_zero(stops) / 8u;
        from += plain;
        put += plain;
        // A code right after eight plain bytes (a coloured word) is taken
        // at once, without a word of its own.
        if (plain == 8 && (from == end || *from != '`')) continue;
      }
    }
    const char c = *from++;
    if (c != '`') {
      if constexpr (kSeeing) seen->controls |= IsControl(c);
      *put++ = c;
      continue;
    }
    if (from == end) {  // a lone backtick at the end
      if constexpr (kSeeing) seen->controls = true;
      break;
    }
    const char byte = *from++;
    const RemoteCode* code = kRemoteIndex.Find(byte);
    if constexpr (kSeeing) {
      if (code != nullptr &&
          (code->kind == Remote::kRandomForeground || code->kind == Remote::kRandomBackground)) {
        return std::string::npos;
      }
      seen->controls |= IsControl(byte);
      if (seen->count < AnsiSeen::kKept) seen->codes[seen->count] = byte;
      ++seen->count;
    }
    if (code != nullptr) put = Translate(*code, state, random, put);
  }
  if (state.resetAtEnd) put = PutAnsiColour(put, 3, 0, 0);
  return static_cast<size_t>(put - room);
}

}  // namespace

void AppendAnsi(std::string& out, std::string_view text, Random& random) {
  // Room for the worst case first, so the bytes go in by pointer: the text is
  // cut to what was written at the end.
  const size_t start = out.size();
  out.resize(start + RoomFor(text.size()));
  out.resize(start + WriteAnsi<false>(out.data() + start, text, random, nullptr));
}

size_t WriteAnsiSeeing(std::string& room, std::string_view text, Random& random, AnsiSeen& seen) {
  if (room.size() < RoomFor(text.size())) room.resize(RoomFor(text.size()));
  return WriteAnsi<true>(room.data(), text, random, &seen);
}

std::string ToAnsi(std::string_view text, Random& random) {
  std::string out;
  AppendAnsi(out, text, random);
  return out;
}

}  // namespace quarn::door
