// Telnet on a TCP channel to the caller. The decoder is pure (bytes in, bytes
// out, no I/O): it takes the wire bytes apart into the caller's keys and the
// answers owed to the peer, keeping its state between reads so that a command
// split across reads is still removed whole. Its memory is fixed: nothing of a
// subnegotiation is kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/channelcodec.h"

namespace quarn::platform {

namespace telnet {
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;
inline constexpr uint8_t kEcho = 1;
inline constexpr uint8_t kSuppressGoAhead = 3;
// A subnegotiation longer than this is given up: its bytes are dropped and the
// bytes after the limit are the caller's again, so a peer that never sends
// IAC SE cannot silence the line for good.
inline constexpr size_t kLongestSubnegotiation = 512;
}  // namespace telnet

class TelnetDecoder {
 public:
  TelnetDecoder();
  // Appends the caller's bytes of `wire` to `bytes` and the answers to the
  // peer's option requests to `reply`. Removed: IAC WILL/WONT/DO/DONT + option,
  // IAC SB ... IAC SE, every other two-byte IAC command; IAC IAC gives one 255;
  // CR NUL and CR LF give one CR. We offer ECHO and SUPPRESS-GO-AHEAD (already
  // announced by the greeting) and accept the peer's SUPPRESS-GO-AHEAD; every
  // other option is refused, once per option, so a flood of requests gets a
  // bounded number of answers.
  void Decode(std::string_view wire, std::string& bytes, std::string& reply);

 private:
  enum State : uint8_t { kData, kAfterCr, kCommand, kOption, kSub, kSubIac, kStates };
  using Step = void (TelnetDecoder::*)(uint8_t byte, std::string& bytes, std::string& reply);
  void Data(uint8_t byte, std::string& bytes, std::string& reply);
  void AfterCr(uint8_t byte, std::string& bytes, std::string& reply);
  void Command(uint8_t byte, std::string& bytes, std::string& reply);
  void Option(uint8_t byte, std::string& bytes, std::string& reply);
  void Sub(uint8_t byte, std::string& bytes, std::string& reply);
  void SubIac(uint8_t byte, std::string& bytes, std::string& reply);
  void Answer(uint8_t verb, uint8_t option, std::string& reply);
  static const std::array<Step, kStates> kSteps;

  State state_ = kData;
  uint8_t verb_ = 0;
  size_t subLength_ = 0;
  std::array<bool, 256> weDo_ = {};     // options we have on
  std::array<bool, 256> theyDo_ = {};   // options the peer has on
  std::array<bool, 512> refused_ = {};  // refused once: ours, then the peer's
};

// The wire form of bytes for the caller: every 255 doubled.
std::string TelnetEncode(std::string_view bytes);
// TelnetEncode's bytes appended to `wire`.
void AppendTelnetEncoded(std::string_view bytes, std::string& wire);

// The ChannelCodec of a TCP channel: greets with IAC WILL ECHO and IAC WILL
// SUPPRESS-GO-AHEAD (a plain telnet client then switches to character mode),
// encodes with TelnetEncode and decodes with a TelnetDecoder.
class TelnetCodec : public ChannelCodec {
 public:
  std::string Greeting() override;
  void AppendEncoded(std::string_view bytes, std::string& wire) override {
    AppendTelnetEncoded(bytes, wire);
  }
  void Decode(std::string_view wire, std::string& bytes, std::string& reply) override {
    decoder_.Decode(wire, bytes, reply);
  }

 private:
  TelnetDecoder decoder_;
};

}  // namespace quarn::platform
