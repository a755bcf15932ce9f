/*
 * Checks the text helpers one test each, with the inputs where cutting, padding or case folding
 * could go wrong.
 */
#include "session/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace {

TEST(Text, PadRightCutsOrPadsToTheExactWidth) {
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("", 2), "  ");
  EXPECT_EQ(PadRight("abc", 0), "");
  EXPECT_EQ(PadRight("abc", -1), "");
  // The explicit length 3 keeps the NUL and the b in the text; PadRight counts the NUL as one
  // character like any other.
  EXPECT_EQ(PadRight(std::string("a\0b", 3), 4), std::string("a\0b ", 4));
}

TEST(Text, CaseFoldsAsciiLettersOnly) {
  const std::string cp437 = "\x81\x9a\xe1{@[`";  // accented letters and the bytes next to a-z / A-Z
  EXPECT_EQ(UpperAscii("bob Zed" + cp437), "BOB ZED" + cp437);
  EXPECT_EQ(LowerAscii("BOB zed" + cp437), "bob zed" + cp437);
  // Every byte, at every place in a word of eight and in the tail after it.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (size_t shift = 0; shift < 8; ++shift) {
    // The leading q's slide the letters through the eight-byte words: 'a' sits at offset 97, byte
    // 1 of its word, without a shift and at 104, byte 0, with seven.
    const std::string text = std::string(shift, 'q') + all;
    std::string expected = text;
    for (char& c : expected) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(UpperAscii(text), expected) << "shifted by " << shift;
  }
}

TEST(Text, TrimsBlanksOnly) {
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimRight(std::string("x\0 ", 3)), std::string("x\0", 2));
}

TEST(Text, NumberTextHasNoBlanks) {
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-12), "-12");
  EXPECT_EQ(NumberText(200000000), "200000000");
  // The lowest value has no positive counterpart in 64 bits, so negating it before conversion
  // would overflow.
  EXPECT_EQ(NumberText(INT64_MIN), "-9223372036854775808");
}

TEST(Text, MidCountsFromOne) {
  EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Mid("abcdef", 5), "ef");
  EXPECT_EQ(Mid("abcdef", 6, 10), "f");
  EXPECT_EQ(Mid("abcdef", 7), "");
  // Index 99 lies past the end, where substr alone would throw; Mid returns early instead.
  EXPECT_EQ(Mid("abcdef", 100, 1), "");
  EXPECT_EQ(Mid("abcdef", 0, 2), "ab");
  EXPECT_EQ(Mid("", 1), "");
}

}  // namespace
}  // namespace quarn
