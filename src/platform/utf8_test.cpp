#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/telnet.h"

namespace quarn::platform {
namespace {

using namespace std::string_literals;

TEST(Utf8Wire, HighBytesBecomeTheScreensCharactersAndTheRestPasses) {
  // A double box corner and line, the block cursor, an ANSI colour sequence and
  // the control bytes of a line break.
  EXPECT_EQ(Cp437ToUtf8Wire("\xc9\xcd\xde\x1b[1;33mA\r\n\x07"),
            "\u2554\u2550\u2590\x1b[1;33mA\r\n\x07"s);
  // The control bytes are not the screen's glyphs on the wire: a caller's
  // terminal acts on them.
  EXPECT_EQ(Cp437ToUtf8Wire("\x01\x1a\x7f"s), "\x01\x1a\x7f"s);
}

std::string DecodeInReads(const std::vector<std::string>& reads) {
  Utf8KeyDecoder decoder;
  std::string keys;
  for (const std::string& read : reads) decoder.Decode(read, keys);
  return keys;
}

struct KeyCase {
  const char* what;
  std::vector<std::string> reads;
  std::string keys;
};

// clang-format off
const KeyCase kKeyCases[] = {
    {"ASCII and control keys as they are", {"ab\r\x08\x1b"}, "ab\r\x08\x1b"},
    {"a typed e acute is CP437 130", {"\xc3\xa9"}, "\x82"},
    {"a sequence split across reads", {"x\xe2", "\x96", "\x90y"}, "x\xdey"},
    {"no-break space is 255", {"\xc2\xa0"}, "\xff"},
    {"a character CP437 lacks gives no key", {"\xe2\x82\xac!", "\xf0\x9f\x98\x80"}, "!"},
    {"the low glyphs are no keys", {"\xe2\x98\xba"}, ""},
    {"overlong forms give no key", {"\xc1\xa9\xe0\x82\xa9\xc0\x80"}, ""},
    {"a stray continuation byte gives no key", {"\xa9" "a\x80"}, "a"},
    {"a broken sequence drops, the next byte counts", {"\xc3" "a\xe2\x96" "b"}, "ab"},
    {"bytes that never begin UTF-8", {"\xf5\xff\xfe" "c"}, "c"},
};
// clang-format on

TEST(Utf8Keys, DecodeTable) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(DecodeInReads(c.reads), c.keys) << c.what;
  }
}

TEST(Utf8Keys, EveryHighByteComesBackFromItsWireForm) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string cp437(1, static_cast<char>(byte));
    EXPECT_EQ(DecodeInReads({Cp437ToUtf8Wire(cp437)}), cp437) << byte;
  }
}

TEST(Utf8Codec, RidesOnTelnet) {
  Utf8Codec codec(std::make_unique<TelnetCodec>());
  EXPECT_EQ(codec.Greeting(), TelnetCodec().Greeting());
  // UTF-8 holds no 255, so nothing is doubled; the ANSI sequence is untouched.
  EXPECT_EQ(codec.Encode("\x1b[0m\xde"), "\x1b[0m\xe2\x96\x90"s);
  std::string keys, reply;
  // A telnet command between the two bytes of an "é" is removed first.
  codec.Decode("\xc3\xff\xf1\xa9\xff\xff", keys, reply);
  EXPECT_EQ(keys, "\x82");
  EXPECT_EQ(reply, "");
}

TEST(Utf8Charset, NamesOfUtf8) {
  EXPECT_TRUE(CharsetIsUtf8("utf-8"));
  EXPECT_TRUE(CharsetIsUtf8("UTF8"));
  EXPECT_FALSE(CharsetIsUtf8(nullptr));
  EXPECT_FALSE(CharsetIsUtf8(""));
  EXPECT_FALSE(CharsetIsUtf8("cp437"));
  EXPECT_FALSE(CharsetIsUtf8("utf-16"));
}

}  // namespace
}  // namespace quarn::platform
