// The caller's channel in UTF-8, for callers whose terminal does not show CP437.
// Everything inside the door stays CP437; only the wire changes. Bytes below
// 0x80 (ASCII and the control bytes, so every ANSI sequence) pass unchanged in
// both directions; the bytes 0x80-0xFF travel as the UTF-8 of the character the
// local screen draws for them (cp437.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/channelcodec.h"

namespace quarn::platform {

// True when a QUARN_CHARSET value names UTF-8: "utf-8" or "utf8", in any case.
// False for nullptr and for anything else.
bool CharsetIsUtf8(const char* value);

// The wire form of CP437 bytes: 0x80-0xFF as UTF-8, the rest as they are.
std::string Cp437ToUtf8Wire(std::string_view bytes);

// Turns received UTF-8 into CP437 keys; a sequence may be split across calls.
class Utf8KeyDecoder {
 public:
  // Appends the keys the bytes complete: a byte below 0x80 as it is; a
  // complete, well-formed sequence whose character is one of CP437's bytes
  // 0x80-0xFF as that byte. Any other character, an overlong or broken
  // sequence and a stray continuation byte give no key. An unfinished sequence
  // waits for the next call.
  void Decode(std::string_view utf8, std::string& keys);

 private:
  char32_t partial_ = 0;   // the bits of the sequence so far
  int missing_ = 0;        // continuation bytes still to come
  char32_t smallest_ = 0;  // the least code point the sequence's length may hold
};

// A codec for a UTF-8 caller: wraps the wire protocol (raw or telnet), so
// telnet's own handling (IAC doubling, negotiation) applies to the UTF-8 bytes.
class Utf8Codec : public ChannelCodec {
 public:
  explicit Utf8Codec(std::unique_ptr<ChannelCodec> wire) : wire_(std::move(wire)) {}
  std::string Greeting() override { return wire_->Greeting(); }
  void AppendEncoded(std::string_view bytes, std::string& wire) override;
  void Decode(std::string_view wire, std::string& bytes, std::string& reply) override;

 private:
  std::unique_ptr<ChannelCodec> wire_;
  Utf8KeyDecoder keys_;
};

}  // namespace quarn::platform
