/*
 * Pins down byte for byte the ANSI text that ToAnsi, AppendAnsi and AnsiColour produce. Most
 * expectations are written out as literals. The sweep over colour pairs and the random test
 * instead build theirs with AnsiColour, which has literal checks of its own at the end. Each test
 * seeds its own Random, so results repeat from run to run and no test depends on another.
 */
#include "door/ansi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "session/random.h"

namespace quarn::door {
namespace {

struct AnsiCase {
  const char* name;
  std::string text;
  std::string ansi;
};

TEST(ToAnsi, TranslatesCodesAndCopiesEverythingElse) {
  // The closing "\x1b[0;36;40m" is expected once a text holds a background code or a blink toggle,
  // but not after foreground codes or "`(" alone. In new rows, a hex escape swallows any hex
  // digits that follow it: "\xe9X" works because X is not one.
  const AnsiCase cases[] = {
      {"plain bytes and escapes", "Hi \x1b[2J\x1b[5;10H\r\n", "Hi \x1b[2J\x1b[5;10H\r\n"},
      {"red", "`4Hi", "\x1b[0;31;40mHi"},
      {"bright yellow", "`$", "\x1b[1;33;40m"},
      {"background alone", "`A", "\x1b[0;30;44m\x1b[0;36;40m"},
      {"background keeps foreground", "`5`bX", "\x1b[0;35;40m\x1b[0;35;42mX\x1b[0;36;40m"},
      {"black background either case", "`h`H", "\x1b[0;30;40m\x1b[0;30;40m\x1b[0;36;40m"},
      {"blink on", "`5``X", "\x1b[0;35;40m\x1b[5mX\x1b[0;36;40m"},
      {"blink on and off", "``X``", "\x1b[5mX\x1b[0m\x1b[0;30;40m\x1b[0;36;40m"},
      {"blinking normal colour", "```4", "\x1b[5m\x1b[5;31;40m\x1b[0;36;40m"},
      {"bright colour never blinks", "```$", "\x1b[5m\x1b[1;33;40m\x1b[0;36;40m"},
      {"blink off resends colours", "`2`(", "\x1b[0;32;40m\x1b[0m\x1b[0;32;40m"},
      {"blink off alone", "`(", "\x1b[0m\x1b[0;30;40m"},
      {"lone backtick at the end", "ab`", "ab"},
      {"no code", "`zX`~", "X"},
      {"no code above 127", "`\xe9X`\xff", "X"},
      {"both whites", "`%`^", "\x1b[1;37;40m\x1b[1;37;40m"},
      {"black foreground", "`}", "\x1b[0;30;40m"},
      {"empty", "", ""},
  };
  for (const AnsiCase& c : cases) {
    Random random(1);
    EXPECT_EQ(ToAnsi(c.text, random), c.ansi) << c.name;
  }
}

// Codes and a lone backtick at every place in a word of eight bytes and past
// it; what was already in the output stays in front.
TEST(ToAnsi, CodesAnywhereInALongRun) {
  // Seventeen bytes make two words of eight and one byte over; `at` also reaches 17, which puts
  // the code after the last byte.
  const std::string run = "abcdefghijklmnopq";
  for (size_t at = 0; at <= run.size(); ++at) {
    const std::string before = run.substr(0, at), after = run.substr(at);
    Random random(1);
    EXPECT_EQ(ToAnsi(before + "`4" + after, random), before + "\x1b[0;31;40m" + after) << at;
    EXPECT_EQ(ToAnsi(before + "`", random), before) << at;
    std::string out = "kept";
    // An unknown code vanishes with its backtick, so the two halves join into the whole run again.
    AppendAnsi(out, before + "`z" + after, random);
    EXPECT_EQ(out, "kept" + run) << at;
  }
}

TEST(ToAnsi, ForegroundAndBackgroundTablesInOrder) {
  // Codes and expectations pair up by position, so a new code needs its entry at the same index in
  // both lists and in fgValues below.
  const std::string codes = "}1234567890!@#$%^";
  const char* const expected[] = {"0;30", "0;34", "0;32", "0;36", "0;31", "0;35",
                                  "0;33", "0;37", "1;30", "1;34", "1;32", "1;36",
                                  "1;31", "1;35", "1;33", "1;37", "1;37"};
  Random random(1);
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(ToAnsi(std::string("`") + codes[i], random),
              std::string("\x1b[") + expected[i] + ";40m")
        << codes[i];
  }
  const std::string backgrounds = "ABCDEFGH";
  const int expectedBg[] = {44, 42, 46, 41, 45, 43, 47, 40};
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    EXPECT_EQ(ToAnsi(std::string("`") + backgrounds[i], random),
              "\x1b[0;30;" + std::to_string(expectedBg[i]) + "m\x1b[0;36;40m")
        << backgrounds[i];
  }
  // Every colour a code can reach, on every background, blinking or not.
  const int16_t fgValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  const int16_t bgValues[] = {1, 2, 3, 4, 5, 6, 7, 0};
  for (size_t b = 0; b < backgrounds.size(); ++b) {
    for (const bool blinking : {false, true}) {
      for (size_t f = 0; f < codes.size(); ++f) {
        const std::string text =
            std::string("`") + backgrounds[b] + (blinking ? "``" : "") + "`" + codes[f];
        const std::string ansi = ToAnsi(text, random);
        const std::string colour = AnsiColour(fgValues[f], bgValues[b], blinking ? 5 : 0);
        // Only the tail is compared: the last colour plus the ten bytes of the closing reset,
        // which the background code guarantees. Blinking "`A" with "`4" must end in
        // "\x1b[5;31;44m\x1b[0;36;40m".
        EXPECT_EQ(ansi.substr(ansi.size() - colour.size() - 10), colour + "\x1b[0;36;40m") << text;
      }
    }
  }
}

TEST(ToAnsi, RandomCodesCoverTheirRangeOnly) {
  std::set<std::string> foregrounds, backgrounds;
  std::set<std::string> allowedFg, allowedBg;
  // Foregrounds start at 1 because "`&" must never draw black, while random backgrounds include 0.
  for (int16_t f = 1; f <= 15; ++f) allowedFg.insert(AnsiColour(f, 0, 0));
  for (int16_t b = 0; b <= 7; ++b) allowedBg.insert(AnsiColour(0, b, 0) + "\x1b[0;36;40m");
  Random random(7);
  for (int i = 0; i < 2000; ++i) {
    foregrounds.insert(ToAnsi("`&", random));
    backgrounds.insert(ToAnsi(i % 2 ? "`i" : "`I", random));
  }
  // Set equality checks both ways: no colour outside the range appears, and 2000 draws reach each
  // allowed one.
  EXPECT_EQ(foregrounds, allowedFg);
  EXPECT_EQ(backgrounds, allowedBg);
}

TEST(AnsiColour, ValuesOutsideTheTablesGiveBlack) {
  EXPECT_EQ(AnsiColour(0, 0, 0), "\x1b[0;30;40m");
  // 16 and 8 are the first values past each table; the attribute still goes through.
  EXPECT_EQ(AnsiColour(16, 8, 5), "\x1b[5;30;40m");
  EXPECT_EQ(AnsiColour(-1, -1, 0), "\x1b[0;30;40m");
  EXPECT_EQ(AnsiColour(3, 0, 0), "\x1b[0;36;40m");
  // A bright foreground brings its own leading 1, which replaces the blink attribute 5.
  EXPECT_EQ(AnsiColour(12, 7, 5), "\x1b[1;31;47m");
  // An attribute is written as given, whatever its width.
  EXPECT_EQ(AnsiColour(1, 0, 12), "\x1b[12;34;40m");
  EXPECT_EQ(AnsiColour(1, 0, -32768), "\x1b[-32768;34;40m");
}

}  // namespace
}  // namespace quarn::door
