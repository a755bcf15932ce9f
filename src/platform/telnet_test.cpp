/*
 * Runs a table of wire streams through the decoder, each one whole, cut once at every inner
 * position and byte by byte, and expects the same keys and answers each time. State lost between
 * two reads therefore shows up as a mismatch that names the case and the cut. Two more tests press
 * one decoder past its bounds, with a subnegotiation that never ends and with a repeated flood of
 * option requests. The last one checks the codec's greeting and its doubling of 255.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::platform {
namespace {

using namespace std::string_literals;

// Both strings grow across reads, because Decode appends to them and does not clear them.
struct Decoded {
  std::string bytes, reply;
};

// Decodes the wire bytes as the given reads (cut at the positions given).
Decoded DecodeInReads(const std::string& wire, const std::vector<size_t>& cuts) {
  // Each call needs a new decoder: it remembers refusals, so with a shared one the second case to
  // ask for option 0x18 would get no answer.
  TelnetDecoder decoder;
  Decoded out;
  size_t from = 0;
  // The cuts must ascend and stay within the wire, or cut - from wraps and substr can throw. {100,
  // 300} gives the bytes 0-99, 100-299 and, after the loop, the rest; no cuts at all give a single
  // read.
  for (size_t cut : cuts) {
    decoder.Decode(std::string_view(wire).substr(from, cut - from), out.bytes, out.reply);
    from = cut;
  }
  decoder.Decode(std::string_view(wire).substr(from), out.bytes, out.reply);
  return out;
}

// A literal with a NUL inside needs the s suffix to fill these strings; as a plain char pointer it
// would end at the NUL.
struct Case {
  const char* what;
  std::string wire, bytes, reply;
};

// clang-format off
// IAC = \xff; WILL fb, WONT fc, DO fd, DONT fe, SB fa, SE f0; ECHO 1, SGA 3.
const Case kCases[] = {
    {"plain bytes pass", "hello\x01\x7f\x80\xfe", "hello\x01\x7f\x80\xfe", ""},
    {"IAC IAC is one 255", "a\xff\xff" "b\xff\xff", "a\xff" "b\xff", ""},
    {"the peer's acks of our offers get no answer", "\xff\xfd\x01\xff\xfd\x03x", "x", ""},
    {"the peer's SGA is accepted once", "\xff\xfb\x03\xff\xfb\x03", "", "\xff\xfd\x03"},
    {"an option we lack is refused once", "\xff\xfd\x18\xff\xfd\x18", "", "\xff\xfc\x18"},
    {"an option the peer offers is refused", "\xff\xfb\x1f", "", "\xff\xfe\x1f"},
    {"DO and WILL of one option are refused apart", "\xff\xfd\x18\xff\xfb\x18", "",
     "\xff\xfc\x18\xff\xfe\x18"},
    {"DONT ECHO turns it off; DO turns it on again", "\xff\xfe\x01\xff\xfd\x01", "",
     "\xff\xfc\x01\xff\xfb\x01"},
    {"WONT of an option that is off is ignored", "\xff\xfc\x03\xff\xfe\x18", "", ""},
    {"subnegotiation removed", "ab\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "cd"s, "abcd", ""},
    {"doubled 255 inside a subnegotiation", "\xff\xfa\x18\xff\xff\x01\xff\xf0z", "z", ""},
    {"a subnegotiation without SE ends at the next command",
     "\xff\xfa\x18\x01\xff\xfb\x1fz", "z", "\xff\xfe\x1f"},
    {"two-byte commands removed", "a\xff\xf1" "b\xff\xf6" "c\xff\xf9" "d\xff\xf0" "e", "abcde", ""},
    {"CR LF and CR NUL are one CR", "x\r\ny\r"s + '\0' + "z", "x\ry\rz", ""},
    {"CR CR LF keeps both CRs", "\r\r\n", "\r\r", ""},
    {"CR then another byte keeps it", "\rq\n", "\rq\n", ""},
    {"a lone NUL and LF are bytes", "\n"s + '\0', "\n"s + '\0', ""},
    {"an option byte may be any byte", "\xff\xfd\xff\xff\xfd\x0d" "a", "a",
     "\xff\xfc\xff\xff\xfc\x0d"},
};
// clang-format on

TEST(TelnetDecoder, RemovesCommandsWhereverTheReadsSplitThem) {
  for (const Case& c : kCases) {
    const Decoded whole = DecodeInReads(c.wire, {});
    EXPECT_EQ(whole.bytes, c.bytes) << c.what;
    EXPECT_EQ(whole.reply, c.reply) << c.what;
    // Cuts run from 1 to size - 1, so neither read is empty: a wire of 6 bytes is split in 5 ways.
    for (size_t cut = 1; cut < c.wire.size(); ++cut) {
      const Decoded split = DecodeInReads(c.wire, {cut});
      EXPECT_EQ(split.bytes, c.bytes) << c.what << ", split at " << cut;
      EXPECT_EQ(split.reply, c.reply) << c.what << ", split at " << cut;
    }
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < c.wire.size(); ++cut) everyByte.push_back(cut);
    const Decoded single = DecodeInReads(c.wire, everyByte);
    EXPECT_EQ(single.bytes, c.bytes) << c.what << ", byte by byte";
    EXPECT_EQ(single.reply, c.reply) << c.what << ", byte by byte";
  }
}

TEST(TelnetDecoder, ASubnegotiationThatNeverEndsIsGivenUp) {
  // Within the limit it is removed whole, however it is read.
  const std::string body(telnet::kLongestSubnegotiation, 'n');
  // Both cuts fall among the 'n' bytes, so the decoder has to stay inside the subnegotiation over
  // three reads.
  EXPECT_EQ(DecodeInReads("\xff\xfa\x18" + body + "\xff\xf0" + "ok", {100, 300}).bytes, "ok");

  // Past it the bytes are the caller's again: the line is not silenced for good.
  TelnetDecoder decoder;
  Decoded out;
  decoder.Decode("\xff\xfa\x18", out.bytes, out.reply);
  for (int i = 0; i < 1000; ++i) decoder.Decode(std::string(1000, 'j'), out.bytes, out.reply);
  decoder.Decode("tail", out.bytes, out.reply);
  // The option byte and the bytes up to one past the limit are dropped.
  const size_t dropped = telnet::kLongestSubnegotiation;
  // 1,000,000 bytes of 'j' less 512, plus the 4 of "tail", make 999,492.
  EXPECT_EQ(out.bytes.size(), 1000u * 1000u - dropped + 4);
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - 4), "tail");
  EXPECT_EQ(out.reply, "");
}

TEST(TelnetDecoder, AFloodOfRequestsGetsABoundedAnswer) {
  TelnetDecoder decoder;
  Decoded out;
  std::string flood;
  for (int option = 0; option < 256; ++option) {
    // The s suffix matters: a plain literal + verb would move a pointer instead of joining
    // characters. Option 255 is part of the flood, so an option byte equal to IAC must still be
    // taken as an option.
    for (const char verb : {'\xfb', '\xfd'}) flood += "\xff"s + verb + static_cast<char>(option);
  }
  // One decoder takes all 100 rounds of 1536 bytes, so the bound of 1536 reply bytes holds only if
  // it remembers what it has answered.
  for (int i = 0; i < 100; ++i) decoder.Decode(flood, out.bytes, out.reply);
  EXPECT_EQ(out.bytes, "");
  // At most one answer per option and direction, however often asked.
  EXPECT_LE(out.reply.size(), 2u * 256u * 3u);
}

TEST(TelnetCodec, GreetsAndDoublesEvery255) {
  TelnetCodec codec;
  EXPECT_EQ(codec.Greeting(), "\xff\xfb\x01\xff\xfb\x03");
  std::string all;
  std::string want;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    want += static_cast<char>(b);
  }
  // 255 is the last byte the loop adds, so one more 255 at the end completes its doubled form.
  want += '\xff';
  EXPECT_EQ(codec.Encode(all), want);
  EXPECT_EQ(codec.Encode("\xff\xff"), "\xff\xff\xff\xff");
  // The literals are split because a hex escape takes every hex digit after it: written together,
  // "\xff" and "ab" would be one oversized escape.
  EXPECT_EQ(codec.Encode("\xff"
                         "ab\xff"
                         "c"),
            "\xff\xff"
            "ab\xff\xff"
            "c");
  EXPECT_EQ(codec.Encode(""), "");
}

}  // namespace
}  // namespace quarn::platform
