/*
 * Looks up bytes in a small table that holds a repeated byte, one above 127 and a zero byte; a
 * missing row counts as 0, a value that no row has.
 */
#include "door/codeindex.h"

#include <gtest/gtest.h>

#include <array>

namespace quarn::door {
namespace {

struct Row {
  char byte;
  int value;
};

constexpr std::array<Row, 4> kRows = {{{'a', 1}, {'\xe9', 2}, {'a', 3}, {'\0', 4}}};
constexpr CodeIndex kIndex(kRows);

TEST(CodeIndex, FindsTheFirstRowOfEachByte) {
  const struct {
    char byte;
    int value;  // 0: no row
  } cases[] = {{'a', 1}, {'\xe9', 2}, {'\0', 4}, {'b', 0}, {'\xff', 0}, {'A', 0}};
  for (const auto& c : cases) {
    const Row* row = kIndex.Find(c.byte);
    EXPECT_EQ(row == nullptr ? 0 : row->value, c.value) << static_cast<int>(c.byte);
  }
}

}  // namespace
}  // namespace quarn::door
