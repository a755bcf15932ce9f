// A colour-code table indexed by code byte: a lookup costs one step while the
// table stays the one place that says what each byte means.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarn::door {

// Rows are anything with a `char byte` field; the table must outlive the index
// (a constexpr table at namespace scope does).
template <typename Row, size_t N>
class CodeIndex {
  static_assert(N < 255, "row positions are kept in one byte");

 public:
  constexpr explicit CodeIndex(const std::array<Row, N>& rows) : rows_(rows) {
    // From the back, so the first row of a byte is the one kept.
    for (size_t i = N; i-- > 0;) {
      positions_[static_cast<uint8_t>(rows[i].byte)] = static_cast<uint8_t>(i + 1);
    }
  }
  // The first row of the byte, nullptr when it has none.
  constexpr const Row* Find(char byte) const {
    const uint8_t position = positions_[static_cast<uint8_t>(byte)];
    return position == 0 ? nullptr : &rows_[position - 1];
  }

 private:
  const std::array<Row, N>& rows_;
  std::array<uint8_t, 256> positions_{};  // row position + 1, 0 for none
};

}  // namespace quarn::door
