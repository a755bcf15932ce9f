#include "script/commandtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "hostdata/conditions.h"
#include "hostdata/state.h"
#include "script/loading.h"
#include "script/numeric.h"
#include "script/runner.h"
#include "script/state.h"
#include "script/strings.h"
#include "session/text.h"
#include "support/familykit.h"

namespace quarn::script {
namespace {

constexpr Dialect kBoth[] = {Dialect::kHost, Dialect::kLord};

bool InDialect(const CommandRow& row, Dialect dialect) {
  return !row.dialect.has_value() || row.dialect == dialect;
}

// The shortest line the row takes for the word.
std::string ShortestLine(const CommandRow& row, const CommandWord& word) {
  const size_t length = std::max<size_t>(
      {word.word.size(), static_cast<size_t>(row.minLength), static_cast<size_t>(row.ignoreBelow)});
  return std::string(word.word) + std::string(length - word.word.size(), 'X');
}

template <typename Visit>
void ForEachWord(Visit visit) {
  for (const CommandRow& row : CommandTable()) {
    for (const CommandWord& word : row.words) {
      if (!word.word.empty()) visit(row, word);
    }
  }
}

const CommandRow& RowWith(std::string_view word) {
  for (const CommandRow& row : CommandTable()) {
    for (const CommandWord& w : row.words) {
      if (w.word == word) return row;
    }
  }
  ADD_FAILURE() << "no row has " << word;
  return CommandTable().back();
}

// Every word of every row is one the runner can reach: its shortest line, in
// each dialect the row allows, is taken by that row and that word.
TEST(CommandTable, EveryWordIsReachable) {
  ForEachWord([](const CommandRow& row, const CommandWord& word) {
    EXPECT_NE(word.handler, nullptr) << word.word;
    const std::string line = ShortestLine(row, word);
    for (const Dialect dialect : kBoth) {
      if (!InDialect(row, dialect)) continue;
      EXPECT_EQ(FindCommand(line, dialect), &row) << line;
      EXPECT_EQ(WordOf(row, line), &word) << line;
    }
  });
}

// No word begins with a word tested before it in a dialect both share: the
// earlier one would take some of its lines (as /END takes the end words).
TEST(CommandTable, NoWordIsShadowedByAnEarlierOne) {
  struct Seen {
    const CommandRow* row;
    std::string_view word;
  };
  std::vector<Seen> earlier;
  ForEachWord([&](const CommandRow& row, const CommandWord& word) {
    for (const Seen& seen : earlier) {
      const bool shared = std::any_of(std::begin(kBoth), std::end(kBoth), [&](Dialect d) {
        return InDialect(*seen.row, d) && InDialect(row, d);
      });
      EXPECT_FALSE(shared && StartsWith(word.word, seen.word))
          << seen.word << " is tested before " << word.word;
    }
    earlier.push_back({&row, word.word});
  });
}

// Every block's end word, when its test held and the end line is read as an
// ordinary line, is taken by the end-word row and ignored; and every end word
// the families name is set by some word of the table.
TEST(CommandTable, EveryEndWordHasAnOpenerAndIsIgnored) {
  size_t endWordRows = 0;
  for (const CommandRow& row : CommandTable()) endWordRows += row.endWords ? 1 : 0;
  EXPECT_EQ(endWordRows, 1u);
  std::vector<std::string_view> opened;
  ForEachWord([&](const CommandRow&, const CommandWord& word) {
    const MarkerKind kind = word.marker.kind;
    if (kind != MarkerKind::kEndWord && kind != MarkerKind::kNumberedEnd) return;
    opened.push_back(word.marker.text);
    const std::string line =
        std::string(word.marker.text) + (kind == MarkerKind::kNumberedEnd ? "1" : "");
    for (const Dialect dialect : kBoth) {
      const CommandRow* row = FindCommand(line, dialect);
      ASSERT_NE(row, nullptr) << line;
      EXPECT_TRUE(row->endWords) << line;
    }
  });
  for (const std::string_view end :
       {hostdata::kEndHorse, hostdata::kEndItem, hostdata::kEndSex, hostdata::kEndAdult,
        hostdata::kEndClass, hostdata::kEndCharm, hostdata::kEndGems, hostdata::kEndLevel,
        hostdata::kEndFights, kEndVal, kEndSameAs, kEndInside, kEndSameEnd, kEndSameTo, kEndNeed}) {
    EXPECT_NE(std::find(opened.begin(), opened.end(), end), opened.end()) << end;
  }
}

TEST(RowMatches, WordsLengthAndDialect) {
  struct Case {
    const char* word;  // picks the row
    const char* line;
    Dialect dialect;
    bool matches;
  };
  const Case cases[] = {
      {"/MONEY:", "/MONEY:", Dialect::kHost, false},  // 7 characters: too short
      {"/MONEY:", "/MONEY:1", Dialect::kHost, true},
      {"/MONEY:", "/EXPER:-2", Dialect::kLord, true},       // second word of the row
      {"/GIVEHORSE", "/GIVEHORSE", Dialect::kHost, false},  // LORD only
      {"/GIVEHORSE", "/GIVEHORSE", Dialect::kLord, true},
      {"/GIVEITEM:", "/GIVEITEM:1", Dialect::kLord, false},  // host only
      {"/GIVEITEM:", "/GIVEITEM:1", Dialect::kHost, true},
      {"/GIVEITEM:", "/GIVEITEM:", Dialect::kHost, false},  // 11 characters needed
      {"/STRING1=", "/STRING6=X", Dialect::kHost, true},    // last word of six
      {"/STRING1=", "/STRING7=X", Dialect::kHost, false},
      {"/PAUSE", "/PAUSENOW", Dialect::kHost, true},  // a shorter word takes longer lines
      {"/END", "/ENDHORSE", Dialect::kLord, true},
      {"/GOTO:", " /GOTO:X", Dialect::kHost, false},  // compared at the very start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowMatches(RowWith(c.word), c.line, c.dialect), c.matches) << c.line;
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

// The award rule a word names is the one its handler follows: after the
// run's award a refused word raises script error 1, and a word that gives the
// award leaves it given. Every word that names a rule is among the cases.
TEST(CommandWords, AwardRulesAreWhatTheHandlersDo) {
  constexpr Dialect kHost = Dialect::kHost;
  constexpr Dialect kLord = Dialect::kLord;
  const struct {
    const char* line;
    Dialect dialect;
  } cases[] = {
      {"/MONEY:1", kHost},     {"/EXPER:-1", kHost},     {"/FIGHTS:2", kHost},
      {"/REMOVEFIGHT", kHost}, {"/REMOVEGEM", kLord},    {"/REMOVEHORSE", kLord},
      {"/GIVEHORSE", kLord},   {"/CHARM:1", kLord},      {"/GIVEGEMS:1", kLord},
      {"/GIVEITEM:1", kHost},  {"/REMOVEITEM:1", kHost}, {"/HEALHITS", kHost},
      {"/HASHORSE", kLord},    {"/LEVEL:1", kHost},
  };
  std::set<std::string_view> covered;
  for (const auto& c : cases) {
    const CommandWord& word = WordFor(c.line, c.dialect);
    covered.insert(word.word);
    for (const bool given : {false, true}) {
      support::Rig rig;
      rig.session.runner->scriptDialect = c.dialect;
      rig.session.player.level = 1;
      rig.session.awards.awardGiven = given ? 1 : 0;
      const bool refused = given && RefusedAfterAward(word.award);
      EXPECT_EQ(familykit::Hand(rig, c.line), refused) << c.line;
      EXPECT_EQ(familykit::Reported(rig, ScriptError::kSecondAward), refused) << c.line;
      if (!given) {
        EXPECT_EQ(rig.session.awards.awardGiven > 0, GivesAward(word.award)) << c.line;
      }
    }
  }
  ForEachWord([&](const CommandRow&, const CommandWord& word) {
    EXPECT_TRUE(word.award == AwardRule::kNone || covered.count(word.word) == 1) << word.word;
  });
}

// The flow a word names: a word that ends the visit ends it before the next
// line, and a word that goes back needs the partner that sets where to.
TEST(CommandWords, FlowsAreWhatTheHandlersDo) {
  ForEachWord([](const CommandRow& row, const CommandWord& word) {
    if (word.flow == Flow::kEnds) {
      support::Rig rig;
      rig.keyboard.Type("\r");
      EXPECT_TRUE(rig.RunLines({ShortestLine(row, word), "Never shown"})) << word.word;
      EXPECT_EQ(rig.serial.sent.find("Never shown"), std::string::npos) << word.word;
    }
    const bool back = word.flow == Flow::kLoop || word.flow == Flow::kReturn ||
                      word.flow == Flow::kBackOnQuestion;
    if (!back) return;
    ASSERT_FALSE(word.after.empty()) << word.word;
    const CommandRow* partner = FindCommand(std::string(word.after), Dialect::kHost);
    ASSERT_NE(partner, nullptr) << word.after;
    const Flow sets = WordOf(*partner, word.after)->flow;
    EXPECT_EQ(sets, word.flow == Flow::kReturn ? Flow::kGosub : Flow::kLabel) << word.word;
  });
}

// What a test word reads is what its handler tests: the word's letter as the
// caller's sex or class letter holds and another fails; and the words that
// change the variables do.
TEST(CommandWords, ReadsAreWhatTheHandlersTest) {
  ForEachWord([](const CommandRow& row, const CommandWord& word) {
    if (word.reads != Reads::kSexLetter && word.reads != Reads::kClassLetter) return;
    for (const char letter : {word.letter, '?'}) {
      support::Rig rig;
      rig.session.runner->scriptDialect = row.dialect.value_or(Dialect::kHost);
      rig.session.player.sexLetter = std::string(1, letter);
      rig.session.moodLetter = letter;
      EXPECT_FALSE(familykit::Hand(rig, word.word)) << word.word;
      EXPECT_EQ(rig.session.runner->skipMarker.empty(), letter == word.letter) << word.word;
    }
  });
  const struct {
    const char* line;
    bool holds;  // with level 5 and VAL1 3
  } tests[] = {{"/LEVEL:5", true},
               {"/LEVEL:6", false},
               {"/LEVEL:-5", true},
               {"/IFVAL1=3", true},
               {"/IFVAL1>3", false}};
  for (const auto& t : tests) {
    support::Rig rig;
    rig.session.player.level = 5;
    rig.session.vars->val[1] = 3;
    EXPECT_FALSE(familykit::Hand(rig, t.line)) << t.line;
    EXPECT_EQ(rig.session.runner->skipMarker.empty(), t.holds) << t.line;
    const Reads reads = WordFor(t.line, Dialect::kHost).reads;
    EXPECT_TRUE(reads == Reads::kLevel || reads == Reads::kVariable) << t.line;
  }
  std::set<std::string_view> setters;
  for (const char* line : {"/VAL1=7", "/RAND:3"}) {
    support::Rig rig;
    rig.session.vars->val[1] = 100;
    EXPECT_FALSE(familykit::Hand(rig, line)) << line;
    EXPECT_NE(rig.session.vars->val[1], 100) << line;
    const CommandWord& word = WordFor(line, Dialect::kHost);
    EXPECT_TRUE(word.setsVariables) << line;
    setters.insert(word.word);
  }
  ForEachWord([&](const CommandRow&, const CommandWord& word) {
    EXPECT_TRUE(!word.setsVariables || setters.count(word.word) == 1) << word.word;
  });
}

}  // namespace
}  // namespace quarn::script
