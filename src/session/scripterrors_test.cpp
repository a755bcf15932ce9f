/*
 * Checks the report lines of the script errors by number and by exact text, then the number check
 * for command lines. The first test walks past both ends of the numbers in use, so a missing row,
 * or one under a wrong number, shows as a wrong line count. The number check then runs over a
 * table of lines, with kBadAwardSize as the error to return throughout that table.
 */
#include "session/scripterrors.h"

#include <gtest/gtest.h>

#include "session/fault.h"

namespace quarn {
namespace {

// The enum has a fixed underlying type, so numbers without an enumerator, such as 7 or 26, can be
// cast and passed in.
ScriptError Numbered(int16_t number) { return static_cast<ScriptError>(number); }

TEST(ScriptErrorLines, EveryErrorInUseHasItsLines) {
  for (int16_t code = -1; code <= 30; ++code) {
    // Two lines is the usual case; the ifs below overrule it, and gaps in the numbering end at 0.
    size_t expected = 2;
    if (code == 19 || code == 20) expected = 4;
    if (code == 6 || code == 27) expected = 3;
    if (code < 1 || code == 7 || code == 14 || code == 26 || code > 28) expected = 0;
    const auto lines = ScriptErrorLines(Numbered(code));
    ASSERT_EQ(lines.size(), expected) << "code " << code;
    // A headline in the highlight colour, then the message lines in grey.
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, 2), i == 0 ? "`%" : "`7") << "code " << code << " line " << i;
    }
  }
}

TEST(ScriptErrorLines, SharedAndExactTexts) {
  using E = ScriptError;
  EXPECT_EQ(ScriptErrorLines(E::kInputBeforeLabel)[2], ScriptErrorLines(E::kChoiceBeforeLabel)[2]);
  EXPECT_EQ(ScriptErrorLines(E::kInputBeforeLabel)[3], ScriptErrorLines(E::kChoiceBeforeLabel)[3]);
  EXPECT_EQ(ScriptErrorLines(E::kBadLordScript)[0], ScriptErrorLines(E::kBadHostScript)[0]);
  EXPECT_EQ(ScriptErrorLines(E::kBadLordScript)[1], ScriptErrorLines(E::kBadHostScript)[1]);
  EXPECT_EQ(ScriptErrorLines(E::kBadLordScript)[2],
            "`7First line should state: `3Lord IGM Script: <short-name>");
  EXPECT_EQ(ScriptErrorLines(E::kBadCharm)[1],
            "`7Igm Script Error: Chram subscript must be 1, 2, 3, -1, -2, or -3.");
  EXPECT_EQ(ScriptErrorLines(E::kBadMidSize)[1],
            "`7Offset and length must be from 1 to 25 inclusive.");
  EXPECT_EQ(ScriptErrorNumber(E::kBadWait), 28);
}

TEST(CheckNumberAt, RangeZeroAndPosition) {
  using E = ScriptError;
  // position counts from 1: "/MONEY:" is 7 characters long, so its number starts at 8.
  const struct {
    const char* line;
    size_t position, count;
    int16_t low, high;
    bool zeroAllowed;
    ScriptError expected;
  } cases[] = {
      {"/MONEY:-3", 8, 2, -3, 3, false, E::kNone},
      {"/MONEY:0", 8, 2, -3, 3, false, E::kBadAwardSize},
      {"/MONEY:X", 8, 2, -3, 3, false, E::kBadAwardSize},  // no number reads as 0
      {"/MONEY:12", 8, 2, -3, 3, false, E::kBadAwardSize},
      {"/FIGHTS:12", 9, 1, 1, 3, true, E::kNone},  // only the one character is read
      {"/GIVEITEM:0", 11, 2, 0, 18, true, E::kNone},
      {"/GIVEITEM:19", 11, 2, 0, 18, true, E::kBadAwardSize},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        CheckNumberAt(c.line, c.position, c.count, c.low, c.high, E::kBadAwardSize, c.zeroAllowed),
        c.expected)
        << c.line;
  }
  // 99999 is beyond 32767, so LeadingInt16 throws before the number is held against 1..20, and
  // kBadWait is not returned.
  EXPECT_THROW(CheckNumberAt("/WAIT:99999", 7, 5, 1, 20, E::kBadWait), Fault);
}

}  // namespace
}  // namespace quarn
