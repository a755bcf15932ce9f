// The telnet decoder over arbitrary wire bytes: whatever the reads look like,
// the caller's bytes and the answers must be the same as for one whole read;
// and bytes sent through the encoder come back as they were.
//
// Input: the first byte sets the length of the reads (1 to 32); the rest is the
// wire.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::fuzz;
  using quarn::platform::TelnetDecoder;
  if (size == 0) return 0;
  const size_t piece = data[0] % 32 + 1;
  const std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);

  TelnetDecoder whole;
  std::string wholeBytes, wholeReply;
  whole.Decode(wire, wholeBytes, wholeReply);
  Require(wholeBytes.size() <= wire.size(), "decoding never adds caller bytes");

  TelnetDecoder split;
  std::string splitBytes, splitReply;
  for (size_t at = 0; at < wire.size(); at += piece) {
    split.Decode(wire.substr(at, piece), splitBytes, splitReply);
  }
  Require(splitBytes == wholeBytes && splitReply == wholeReply,
          "a command split across reads is taken apart as a whole one");

  // Without CR (whose LF or NUL partner is dropped) the encoder's output
  // decodes to exactly what was encoded, with nothing to answer.
  std::string plain;
  for (char c : wire) {
    if (c != '\r') plain += c;
  }
  TelnetDecoder fresh;
  std::string back, reply;
  fresh.Decode(quarn::platform::TelnetEncode(plain), back, reply);
  Require(back == plain && reply.empty(), "encoded bytes decode to themselves");
  return 0;
}
