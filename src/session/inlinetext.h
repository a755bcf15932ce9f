// A text held in the object itself, up to a fixed length: a table of such
// texts holds no pointers, so the position-independent program need not
// relocate it, and every process shares its pages. Reads as a std::string_view.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarn {

template <size_t Capacity>
class InlineText {
  static_assert(Capacity < 256, "the length is kept in one byte");

 public:
  static constexpr size_t kCapacity = Capacity;

  constexpr InlineText() = default;
  template <size_t N>
  consteval InlineText(const char (&text)[N]) : InlineText(std::string_view(text, N - 1)) {}
  // A longer text does not compile.
  consteval InlineText(std::string_view text) : size_(static_cast<uint8_t>(text.size())) {
    if (text.size() > kCapacity) throw "a text longer than its InlineText's capacity";
    std::copy(text.begin(), text.end(), text_.begin());
  }

  constexpr operator std::string_view() const { return {text_.data(), size_}; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr size_t size() const { return size_; }

  friend constexpr bool operator==(const InlineText& a, std::string_view b) {
    return std::string_view(a) == b;
  }
  template <typename Stream>
  friend auto& operator<<(Stream& out, const InlineText& text) {
    return out << std::string_view(text);
  }

 private:
  std::array<char, kCapacity> text_ = {};
  uint8_t size_ = 0;
};

}  // namespace quarn
