/*
 * Converts between the door's CP437 bytes and a caller's UTF-8. Outgoing text is translated byte
 * by byte and then handed to the wrapped wire codec; incoming bytes pass through that codec first,
 * then through a decoder that looks finished code points up in a reversed CP437 table. The
 * decoder's fields carry an unfinished sequence from one call to the next.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <map>

#include "platform/cp437.h"

namespace quarn::platform {
namespace {

constexpr int kFirstHigh = 0x80;

// The high half of the screen's table turned round: code point -> CP437 byte.
const std::map<char32_t, uint8_t>& HighBytes() {
  static const std::map<char32_t, uint8_t> table = [] {
    std::map<char32_t, uint8_t> built;
    for (int byte = kFirstHigh; byte <= 0xFF; ++byte) {
      // Should two bytes share a code point, emplace keeps the lower one.
      built.emplace(Cp437ToUnicode(static_cast<uint8_t>(byte)), static_cast<uint8_t>(byte));
    }
    return built;
  }();
  return table;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool CharsetIsUtf8(const char* value) {
  if (value == nullptr) return false;
  std::string lowered;
  for (const char* at = value; *at != '\0'; ++at) lowered += LowerAscii(*at);
  return lowered == "utf-8" || lowered == "utf8";
}

std::string Cp437ToUtf8Wire(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < kFirstHigh) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

void Utf8KeyDecoder::Decode(std::string_view utf8, std::string& keys) {
  for (char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if (missing_ > 0 && (byte & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 96 88 gives 2, then 0x96, then 0x2588.
      partial_ = (partial_ << 6) | (byte & 0x3F);
      if (--missing_ > 0) continue;
      // For example, E0 81 81 adds up to 0x41, below the 0x800 a three-byte sequence must reach,
      // so no 'A' comes out.
      if (partial_ < smallest_) continue;  // overlong: no character of its own
      const auto& table = HighBytes();
      if (const auto found = table.find(partial_); found != table.end()) {
        keys += static_cast<char>(found->second);
      }
      continue;
    }
    // Anything but a continuation abandons an unfinished sequence and starts afresh.
    missing_ = 0;
    if (byte < 0x80) {
      // Bytes matching no branch (stray 80-BF, C0, C1, F5-FF) leave missing_ at 0 and are dropped.
      keys += c;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      partial_ = byte & 0x1F;
      missing_ = 1;
      smallest_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      partial_ = byte & 0x0F;
      missing_ = 2;
      smallest_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      partial_ = byte & 0x07;
      missing_ = 3;
      smallest_ = 0x10000;
    }
  }
}

void Utf8Codec::AppendEncoded(std::string_view bytes, std::string& wire) {
  wire_->AppendEncoded(Cp437ToUtf8Wire(bytes), wire);
}

void Utf8Codec::Decode(std::string_view wire, std::string& bytes, std::string& reply) {
  std::string utf8;
  // The wire codec must go first: telnet command bytes such as 255 are not UTF-8 and would break
  // up a sequence.
  wire_->Decode(wire, utf8, reply);
  keys_.Decode(utf8, bytes);
}

}  // namespace quarn::platform
