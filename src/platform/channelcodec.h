// What travels on the caller's channel: a ChannelCodec turns the caller's bytes
// into wire bytes and back, so a protocol (telnet) can replace the raw one.
#pragma once

#include <string>
#include <string_view>

namespace quarn::platform {

// Turns the caller's bytes into wire bytes and back. The base class is raw.
class ChannelCodec {
 public:
  virtual ~ChannelCodec() = default;
  // Wire bytes to send when the channel opens.
  virtual std::string Greeting() { return ""; }
  // Appends the wire form of bytes to send to `wire`.
  virtual void AppendEncoded(std::string_view bytes, std::string& wire) { wire.append(bytes); }
  // The wire form of bytes to send.
  std::string Encode(std::string_view bytes) {
    std::string wire;
    AppendEncoded(bytes, wire);
    return wire;
  }
  // Wire bytes received: appends the caller's bytes to `bytes` and anything the
  // protocol must answer to `reply`.
  virtual void Decode(std::string_view wire, std::string& bytes, std::string& /*reply*/) {
    bytes.append(wire);
  }
};

}  // namespace quarn::platform
