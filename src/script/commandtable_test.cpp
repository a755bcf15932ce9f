#include "script/commandtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runner.h"

namespace quarn::script {
namespace {

// Each row's words joined by blanks and its further condition, in the
// order the runner tests them: a change of order changes which family wins.
TEST(CommandTable, RowsInTheirOrder) {
  struct Row {
    const char* words;
    int minLength;
    int16_t dialect;
    int ignoreBelow = 0;  // shorter lines are taken and ignored
  };
  // clang-format off
  const Row expected[] = {
      {"/CLEAR", 0, 0}, {"/PAUSE", 0, 0}, {"/ANYQUIT", 0, 0}, {"/ABORT", 0, 0},
      {"/HALT", 0, 0}, {"/GOTO:", 0, 0}, {"/GOSUB:", 0, 0}, {"/RETURN", 0, 0},
      {"/LABEL", 0, 0}, {"/LOOP", 0, 0}, {"/MONEY: /EXPER:", 8, 0}, {"/FIGHTS:", 9, 0},
      {"/REMOVEFIGHT", 0, 0}, {"/REMOVEGEM /REMOVEHORSE /GIVEHORSE", 0, 2}, {"/CHARM:", 8, 2},
      {"/GIVEGEMS:", 11, 2}, {"/GIVEITEM:", 11, 1}, {"/HASHORSE", 0, 2}, {"/HASITEM:", 10, 1},
      {"/REMOVEITEM:", 13, 1}, {"/MALE /FEMALE /ADULT", 0, 0}, {"/HEALHITS", 0, 0},
      {"/KNIGHT /THIEF /MYSTIC", 0, 2}, {"/MANIAC /DEPRESS /PARANOID", 0, 1},
      {"/HASCHARM:", 11, 2}, {"/HASGEMS:", 10, 2}, {"/LEVEL:", 8, 0}, {"/HASFIGHTS:", 12, 0},
      {"/RANDOM: /CHOICE:", 9, 0}, {"/LOAD:", 7, 0}, {"/UNLOAD", 0, 0}, {"/VAL", 0, 0, 7},
      {"/IFVAL", 0, 0, 9}, {"/RAND:", 7, 0}, {"/NEWS:", 7, 0}, {"/NEWSLINE /NOTIFY", 0, 0},
      {"/STRING1= /STRING2= /STRING3= /STRING4= /STRING5= /STRING6=", 9, 0},
      {"/INPUT:", 8, 0}, {"/COPY", 0, 0, 9}, {"/MID", 7, 0}, {"/SAMEAS", 10, 0},
      {"/UCASE /LCASE /MCASE /OCASE", 7, 0}, {"/ALLTRIM", 9, 0}, {"/STRIP", 7, 0},
      {"/WAIT:", 7, 0}, {"/INSIDE /SAMEND /SAMETO", 10, 0}, {"/NEEDS:", 8, 0}, {"/END", 0, 0},
  };
  // clang-format on
  const auto table = CommandTable();
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    std::string words;
    for (std::string_view word : table[i].words) {
      if (word.empty()) continue;
      if (!words.empty()) words += ' ';
      words += word;
    }
    EXPECT_EQ(words, expected[i].words) << "row " << i + 1;
    EXPECT_EQ(table[i].minLength, expected[i].minLength) << "row " << i + 1;
    const int16_t dialect = table[i].dialect ? static_cast<int16_t>(*table[i].dialect) : 0;
    EXPECT_EQ(dialect, expected[i].dialect) << "row " << i + 1;
    EXPECT_EQ(table[i].ignoreBelow, expected[i].ignoreBelow) << "row " << i + 1;
  }
}

TEST(RowMatches, WordsLengthAndDialect) {
  const auto table = CommandTable();
  struct Case {
    size_t row;  // 1-based, as the runner's order counts
    const char* line;
    Dialect dialect;
    bool matches;
  };
  const Case cases[] = {
      {11, "/MONEY:", Dialect::kHost, false},  // 7 characters: too short
      {11, "/MONEY:1", Dialect::kHost, true},
      {11, "/EXPER:-2", Dialect::kLord, true},    // second word of the row
      {14, "/GIVEHORSE", Dialect::kHost, false},  // LORD only
      {14, "/GIVEHORSE", Dialect::kLord, true},
      {17, "/GIVEITEM:1", Dialect::kLord, false},  // host only
      {17, "/GIVEITEM:1", Dialect::kHost, true},
      {17, "/GIVEITEM:", Dialect::kHost, false},  // 11 characters needed
      {37, "/STRING6=X", Dialect::kHost, true},   // last word of six
      {37, "/STRING7=X", Dialect::kHost, false},
      {2, "/PAUSENOW", Dialect::kHost, true},  // a shorter word takes longer lines
      {48, "/ENDHORSE", Dialect::kLord, true},
      {6, " /GOTO:X", Dialect::kHost, false},  // compared at the very start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowMatches(table[c.row - 1], c.line, c.dialect), c.matches) << c.line;
  }
}

}  // namespace
}  // namespace quarn::script
