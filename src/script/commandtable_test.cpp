#include "script/commandtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostdata/state.h"
#include "script/runner.h"
#include "script/state.h"
#include "session/text.h"
#include "support/familykit.h"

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
    for (const CommandWord& word : table[i].words) {
      if (word.word.empty()) continue;
      if (!words.empty()) words += ' ';
      words += word.word;
      EXPECT_NE(word.handler, nullptr) << word.word;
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

// A row's number check says, from the line alone, what its handler raises: a
// line the check refuses is reported with exactly that error when it runs, and
// a line it passes raises nothing of its own.
TEST(NumberChecks, AgreeWithTheHandlers) {
  using E = ScriptError;
  const struct {
    const char* line;
    ScriptError expected;
    Dialect dialect = Dialect::kHost;
  } refused[] = {
      {"/MONEY:4", E::kBadAwardSize},
      {"/EXPER:0", E::kBadAwardSize},
      {"/FIGHTS:0", E::kBadFightsSize},
      {"/CHARM:-4", E::kBadCharm, Dialect::kLord},
      {"/GIVEGEMS:9", E::kBadGemCount, Dialect::kLord},
      {"/GIVEITEM:19", E::kBadItem},
      {"/HASITEM:-1", E::kBadItem},
      {"/REMOVEITEM:20", E::kBadItem},
      {"/LEVEL:13", E::kBadLevel},
      {"/LOAD:../X.IGM", E::kScriptMissing},
      {"/VAL0=1", E::kBadVariable},
      {"/VAL1%1", E::kBadOperator},
      {"/IFVAL1=VAL0", E::kBadVariable},
      {"/IFVAL1!1", E::kBadComparison},
      {"/COPY1TO7", E::kBadCopy},
      {"/MID3 4", E::kMidWithoutComma},
      {"/MID3,30", E::kBadMidSize},
      {"/SAMEAS0=X", E::kBadString},
      {"/UCASE9", E::kBadString},
      {"/ALLTRIM0", E::kBadString},
      {"/STRIP7", E::kBadString},
      {"/INSIDE7=X", E::kBadString},
      {"/WAIT:21", E::kBadWait},
  };
  for (const auto& c : refused) {
    const CommandRow* row = FindCommand(c.line, c.dialect);
    ASSERT_NE(row, nullptr) << c.line;
    ASSERT_NE(row->numberCheck, nullptr) << c.line;
    EXPECT_EQ(row->numberCheck(c.line), c.expected) << c.line;
    support::Rig rig;
    rig.session.runner->scriptDialect = c.dialect;
    rig.keyboard.Type("\r");
    EXPECT_TRUE(familykit::Hand(rig, c.line)) << c.line;
    EXPECT_TRUE(familykit::Reported(rig, c.expected)) << c.line;
  }
  for (const char* line : {"/MONEY:-3", "/FIGHTS:3", "/GIVEITEM:0", "/LEVEL:-12", "/VAL9/2",
                           "/VAL1=VAL9", "/IFVAL1<>VAL9", "/IFVAL1>=3", "/COPY6TO1", "/MID1,25",
                           "/STRING6=X", "/ALLTRIM6", "/WAIT:20", "/LOAD:SUB\\X.IGM"}) {
    const CommandRow* row = FindCommand(line, Dialect::kHost);
    ASSERT_NE(row, nullptr) << line;
    ASSERT_NE(row->numberCheck, nullptr) << line;
    EXPECT_EQ(row->numberCheck(line), E::kNone) << line;
  }
}

const CommandWord& WordFor(std::string_view line, Dialect dialect) {
  const std::string match = UpperAscii(line);
  const CommandRow* row = FindCommand(match, dialect);
  EXPECT_NE(row, nullptr) << line;
  return *WordOf(*row, match);
}

// The markers the table gives a word are the ones its handler sets: a failed
// test, a jump or a pick lands on one of them.
TEST(CommandWords, MarkersAreWhatTheHandlersSet) {
  const struct {
    const char* line;
    Dialect dialect;
    const char* keys;  // the caller's answer, for the prompts
  } cases[] = {
      {"/GOTO:Far Away Place", Dialect::kHost, ""},
      {"/GOSUB:sub", Dialect::kHost, ""},
      {"/HASHORSE", Dialect::kLord, ""},
      {"/HASITEM:3", Dialect::kHost, ""},
      {"/FEMALE", Dialect::kHost, ""},
      {"/ADULT", Dialect::kHost, ""},
      {"/KNIGHT", Dialect::kLord, ""},
      {"/HASCHARM:2", Dialect::kLord, ""},
      {"/HASGEMS:1", Dialect::kLord, ""},
      {"/LEVEL:9", Dialect::kHost, ""},
      {"/HASFIGHTS:5", Dialect::kHost, ""},
      {"/IFVAL3=1", Dialect::kHost, ""},
      {"/SAMEAS2=X", Dialect::kHost, ""},
      {"/INSIDE4=Q", Dialect::kHost, ""},
      {"/SAMEND5=Z", Dialect::kHost, ""},
      {"/SAMETO6=Z", Dialect::kHost, ""},
      {"/NEEDS:1", Dialect::kHost, ""},
      {"/CHOICE:3", Dialect::kHost, "2\r"},
      {"/RANDOM:2", Dialect::kHost, ""},
  };
  for (const auto& c : cases) {
    support::Rig rig;
    rig.session.runner->scriptDialect = c.dialect;
    rig.session.runner->loopLine = 2;
    rig.session.player.level = 1;
    rig.session.age = 12;
    rig.keyboard.Type(c.keys);
    ASSERT_FALSE(familykit::Hand(rig, c.line)) << c.line;
    const auto markers = MarkersOf(WordFor(c.line, c.dialect), UpperAscii(c.line));
    EXPECT_NE(std::find(markers.begin(), markers.end(), rig.session.runner->skipMarker),
              markers.end())
        << c.line << " set " << rig.session.runner->skipMarker;
  }
  EXPECT_EQ(MarkersOf(WordFor("/CHOICE:3", Dialect::kHost), "/CHOICE:3"),
            (std::vector<std::string>{"/1CHOICE", "/2CHOICE", "/3CHOICE"}));
  EXPECT_TRUE(MarkersOf(WordFor("/GOTO:", Dialect::kHost), "/GOTO:").empty());
  EXPECT_TRUE(MarkersOf(WordFor("/CLEAR", Dialect::kHost), "/CLEAR").empty());
}

// A word that needs an earlier command raises the table's error when none ran.
TEST(CommandWords, WithoutTheirPartnerRaiseTheTablesError) {
  for (const char* line : {"/RETURN", "/LOOP", "/CHOICE:2", "/INPUT:Name"}) {
    const CommandWord& word = WordFor(line, Dialect::kHost);
    ASSERT_FALSE(word.after.empty()) << line;
    support::Rig rig;
    rig.keyboard.Type("\r");
    EXPECT_TRUE(familykit::Hand(rig, line)) << line;
    EXPECT_TRUE(familykit::Reported(rig, word.without)) << line;
  }
}

}  // namespace
}  // namespace quarn::script
