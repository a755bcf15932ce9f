#include "platform/telnet.h"

namespace quarn::platform {

using namespace telnet;

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;

void Put(std::string& out, uint8_t a, uint8_t b, uint8_t c) {
  out += static_cast<char>(a);
  out += static_cast<char>(b);
  out += static_cast<char>(c);
}

}  // namespace

// One step per state, in the order of State.
const std::array<TelnetDecoder::Step, TelnetDecoder::kStates> TelnetDecoder::kSteps = {
    &TelnetDecoder::Data,   &TelnetDecoder::AfterCr, &TelnetDecoder::Command,
    &TelnetDecoder::Option, &TelnetDecoder::Sub,     &TelnetDecoder::SubIac,
};

TelnetDecoder::TelnetDecoder() {
  // The greeting offered these before the peer said anything.
  weDo_[kEcho] = true;
  weDo_[kSuppressGoAhead] = true;
}

void TelnetDecoder::Decode(std::string_view wire, std::string& bytes, std::string& reply) {
  for (const char ch : wire) (this->*kSteps[state_])(static_cast<uint8_t>(ch), bytes, reply);
}

void TelnetDecoder::Data(uint8_t byte, std::string& bytes, std::string& /*reply*/) {
  if (byte == kIac) {
    state_ = kCommand;
    return;
  }
  bytes += static_cast<char>(byte);
  state_ = byte == kCr ? kAfterCr : kData;
}

// A telnet client ends a line with CR LF or CR NUL: both are one Enter.
void TelnetDecoder::AfterCr(uint8_t byte, std::string& bytes, std::string& reply) {
  state_ = kData;
  if (byte == kLf || byte == kNul) return;
  Data(byte, bytes, reply);
}

void TelnetDecoder::Command(uint8_t byte, std::string& bytes, std::string& /*reply*/) {
  state_ = kData;
  if (byte == kIac) {
    bytes += static_cast<char>(kIac);
  } else if (byte >= kWill) {
    verb_ = byte;
    state_ = kOption;
  } else if (byte == kSb) {
    subLength_ = 0;
    state_ = kSub;
  }
  // Any other command (NOP, AYT, GA, a stray SE, ...) carries nothing for us.
}

void TelnetDecoder::Option(uint8_t byte, std::string& /*bytes*/, std::string& reply) {
  state_ = kData;
  Answer(verb_, byte, reply);
}

void TelnetDecoder::Sub(uint8_t byte, std::string& /*bytes*/, std::string& /*reply*/) {
  if (byte == kIac) {
    state_ = kSubIac;
  } else if (++subLength_ > kLongestSubnegotiation) {
    state_ = kData;
  }
}

void TelnetDecoder::SubIac(uint8_t byte, std::string& bytes, std::string& reply) {
  if (byte == kSe) {
    state_ = kData;
  } else if (byte == kIac) {  // a doubled 255 inside the subnegotiation
    state_ = kSub;
    Sub(0, bytes, reply);
  } else {
    // A peer that forgot IAC SE: the subnegotiation ends at the next command.
    Command(byte, bytes, reply);
  }
}

// Answers only requests that would change an option's state, so two sides
// that both follow this rule never loop.
void TelnetDecoder::Answer(uint8_t verb, uint8_t option, std::string& reply) {
  const bool ours = verb == kDo || verb == kDont;
  const bool wanted =
      ours ? (option == kEcho || option == kSuppressGoAhead) : option == kSuppressGoAhead;
  std::array<bool, 256>& on = ours ? weDo_ : theyDo_;
  const bool asksOn = verb == kDo || verb == kWill;
  if (asksOn == on[option]) return;
  if (!asksOn) {
    on[option] = false;
    Put(reply, kIac, ours ? kWont : kDont, option);
  } else if (wanted) {
    on[option] = true;
    Put(reply, kIac, ours ? kWill : kDo, option);
  } else if (bool& refused = refused_[option + (ours ? 0u : 256u)]; !refused) {
    refused = true;
    Put(reply, kIac, ours ? kWont : kDont, option);
  }
}

std::string TelnetEncode(std::string_view bytes) {
  std::string wire;
  AppendTelnetEncoded(bytes, wire);
  return wire;
}

void AppendTelnetEncoded(std::string_view bytes, std::string& wire) {
  constexpr char kIacByte = static_cast<char>(kIac);
  // A run up to and with each 255 at a time, then the 255 once more.
  for (size_t from = 0; from < bytes.size();) {
    const size_t iac = bytes.find(kIacByte, from);
    if (iac == std::string_view::npos) {
      wire.append(bytes.substr(from));
      break;
    }
    wire.append(bytes.substr(from, iac + 1 - from));
    wire += kIacByte;
    from = iac + 1;
  }
}

std::string TelnetCodec::Greeting() {
  std::string greeting;
  Put(greeting, kIac, kWill, kEcho);
  Put(greeting, kIac, kWill, kSuppressGoAhead);
  return greeting;
}

}  // namespace quarn::platform
