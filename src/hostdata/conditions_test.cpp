/*
 * Checks the block tests by running one script line against a session built for the case and
 * looking at the returned outcome. SessionWith turns a short list of attributes into a
 * DoorSession, and RunLine upper-cases the line, finds its command through CommandOf and calls it.
 * A test that holds must give an empty end word, one that fails its block's end word, and a bad
 * number an error with no end word. ThresholdHolds is also tested directly.
 */
#include "hostdata/conditions.h"

#include <gtest/gtest.h>

#include <string>

#include "hostdata/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::hostdata {
namespace {

using E = ScriptError;

// What the tests look at; the defaults are a male level-3 caller with two
// fights and nothing else.
struct Attributes {
  // Cases override single fields by designated initialisers, which C++ accepts only in declaration
  // order, so moving a field can break cases that name several.
  int16_t level = 3;
  int16_t fights = 2;
  const char* sex = "M";
  // The default mood makes /PARANOID hold and the other class tests fail unless a case sets its
  // own letter.
  char mood = 'P';
  int16_t gems = 0;
  int16_t charm = 0;
  int16_t horse = 0;
  int16_t item3 = 0;
};

// An empty with, written {}, stands for the default caller.
struct ConditionCase {
  const char* line;
  Attributes with;
  const char* marker;  // "" when the test holds
};

// The age is not set here, so the /ADULT case depends on a new DoorSession starting with an age of
// at least 18.
DoorSession SessionWith(const Attributes& a) {
  DoorSession session;
  session.player.level = a.level;
  session.player.fights.Set(a.fights);
  session.player.sexLetter = a.sex;
  session.moodLetter = a.mood;
  session.awards.gems = a.gems;
  session.awards.charm = a.charm;
  session.awards.horseFlag = a.horse;
  session.awards.itemFlags[3] = a.item3;
  return session;
}

// The command for a line's word, as the runner's table hands it over (the
// table itself sits in the script layer above).
HostCommand CommandOf(std::string_view line) {
  const struct {
    std::string_view word;
    HostCommand command;
  } words[] = {
      {"/HASHORSE", HasHorseCommand},
      {"/HASITEM:", HasItemCommand},
      {"/MALE", MaleCommand},
      {"/FEMALE", FemaleCommand},
      {"/ADULT", AdultCommand},
      {"/KNIGHT", KnightCommand},
      {"/THIEF", ThiefCommand},
      {"/MYSTIC", MysticCommand},
      {"/MANIAC", ManiacCommand},
      {"/DEPRESS", DepressCommand},
      {"/PARANOID", ParanoidCommand},
      {"/HASCHARM:", HasCharmCommand},
      {"/HASGEMS:", HasGemsCommand},
      {"/LEVEL:", LevelCommand},
      {"/HASFIGHTS:", HasFightsCommand},
  };
  // Matches by prefix, so a new word must not begin with one listed before it.
  for (const auto& w : words) {
    if (StartsWith(line, w.word)) return w.command;
  }
  ADD_FAILURE() << "no command for " << line;
  return [](DoorSession&, std::string_view) { return HostOutcome(); };
}

// The outcome may outlive matchLine, because skipTo points to a static end word and not into the
// line.
HostOutcome RunLine(DoorSession& session, const std::string& line) {
  const std::string matchLine = UpperAscii(line);
  return CommandOf(matchLine)(session, matchLine);
}

// Some cases pin how much of the line is read. /HASCHARM:-20 with charm 20 holds only if three
// characters are taken; cut to "-2" it would fail. /LEVEL:2X and /LEVEL:4X show that the leading
// digits count and the letter is ignored.
TEST(Conditions, FailedTestReturnsItsEndWord) {
  const ConditionCase cases[] = {
      {"/LEVEL:3", {}, ""},
      {"/LEVEL:4", {}, "/ENDLEVEL"},
      {"/LEVEL:-3", {}, ""},
      {"/LEVEL:-2", {}, "/ENDLEVEL"},
      {"/LEVEL:12", {.level = 40}, ""},
      {"/LEVEL:2X", {}, ""},
      {"/LEVEL:4X", {}, "/ENDLEVEL"},
      {"/HASFIGHTS:0", {.fights = 0}, ""},
      {"/HASFIGHTS:2", {}, ""},
      {"/HASFIGHTS:3", {}, "/ENDFIGHTS"},
      {"/HASFIGHTS:-5", {}, ""},  // a plain comparison, not the threshold rule
      {"/HASGEMS:-1", {}, ""},
      {"/HASGEMS:-1", {.gems = 2}, "/ENDGEMS"},
      {"/HASGEMS:2", {.gems = 1}, "/ENDGEMS"},
      {"/HASGEMS:2", {.gems = 5}, ""},
      {"/HASGEMS:0", {}, "/ENDGEMS"},  // n = 0 never holds
      {"/HASCHARM:2", {.charm = 1}, "/ENDCHARM"},
      {"/HASCHARM:-2", {.charm = -7}, ""},
      {"/HASCHARM:-20", {.charm = 20}, ""},
      {"/MALE", {}, ""},
      {"/FEMALE", {}, "/ENDSEX"},
      {"/FEMALE", {.sex = "f"}, ""},
      {"/MALE", {.sex = ""}, "/ENDSEX"},
      {"/FEMALE", {.sex = " "}, "/ENDSEX"},
      {"/ADULT", {}, ""},
      {"/PARANOID", {}, ""},
      {"/DEPRESS", {}, "/ENDCLASS"},
      {"/MANIAC", {.mood = 'M'}, ""},
      {"/MYSTIC", {.mood = 'M'}, ""},
      {"/MYSTIC", {.mood = 'D'}, "/ENDCLASS"},
      {"/DEPRESS", {.mood = 'D'}, ""},
      {"/KNIGHT", {.mood = 'M'}, "/ENDCLASS"},
      {"/THIEF", {.mood = 'P'}, "/ENDCLASS"},
      {"/HASHORSE", {}, "/ENDHORSE"},
      {"/HASHORSE", {.horse = 1}, ""},
      {"/HASITEM:3", {}, "/ENDITEM"},
      {"/HASITEM:3", {.item3 = 1}, ""},
      {"/hasitem: 3", {.item3 = 1}, ""},
  };
  for (const ConditionCase& c : cases) {
    DoorSession session = SessionWith(c.with);
    const HostOutcome outcome = RunLine(session, c.line);
    // A failed test is a normal result, so the error stays kNone whether or not the block is
    // skipped.
    EXPECT_EQ(outcome.error, E::kNone) << c.line;
    EXPECT_EQ(outcome.skipTo, c.marker) << c.line;
  }
}

// Level 0 and a line without a number, such as /LEVEL:X, give the same error.
TEST(Conditions, ParameterChecksComeBeforeTheTest) {
  const struct {
    const char* line;
    ScriptError code;
  } cases[] = {
      {"/LEVEL:0", E::kBadLevel}, {"/LEVEL:13", E::kBadLevel},  {"/LEVEL:-13", E::kBadLevel},
      {"/LEVEL:X", E::kBadLevel}, {"/HASITEM:19", E::kBadItem}, {"/HASITEM:-1", E::kBadItem},
  };
  for (const auto& c : cases) {
    DoorSession session = SessionWith({});
    const HostOutcome outcome = RunLine(session, c.line);
    EXPECT_EQ(outcome.error, c.code) << c.line;
    EXPECT_EQ(outcome.skipTo, "") << c.line;
  }
  DoorSession session = SessionWith({});
  // 9E9 is read as nine thousand million, which does not fit 16 bits, so the conversion throws
  // before the level range is looked at.
  EXPECT_THROW(RunLine(session, "/LEVEL:9E9"), Fault);
}

// Both signs are tried at the limit and one step beyond it: n = 2 with 2 and 1, n = -2 with 2 and
// 3.
TEST(Conditions, ThresholdRule) {
  const struct {
    int16_t n;
    int32_t value;
    bool holds;
  } cases[] = {{2, 2, true},   {2, 1, false}, {-2, 2, true},   {-2, 3, false},
               {-2, -9, true}, {0, 0, false}, {1, 32767, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(ThresholdHolds(c.n, c.value), c.holds) << c.n << " " << c.value;
  }
}

}  // namespace
}  // namespace quarn::hostdata
