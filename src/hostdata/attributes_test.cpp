/*
 * Runs script lines against a seeded session and compares the player record and the award state
 * with what each line should leave behind. A Caller owns the session; its Run upper-cases a line,
 * finds the command through CommandOf and returns the error raised. The session keeps awardGiven
 * between Run calls, so a test that hands out several awards on one Caller sets it back to 0 in
 * between. Amounts are drawn at random, so the tests check either the ends of the range seen over
 * many draws or the result against lastAward.
 */
#include "hostdata/attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::hostdata {
namespace {

using E = ScriptError;

// The command for a line's word, as the runner's table hands it over (the
// table itself sits in the script layer above).
HostCommand CommandOf(std::string_view line) {
  // The first word that begins the line wins, which is enough because no word here is the start of
  // another. The line has to be upper-cased already.
  const struct {
    std::string_view word;
    HostCommand command;
  } words[] = {
      {"/MONEY:", MoneyCommand},           {"/EXPER:", ExperienceCommand},
      {"/FIGHTS:", FightsCommand},         {"/REMOVEFIGHT", RemoveFightCommand},
      {"/REMOVEGEM", RemoveGemCommand},    {"/REMOVEHORSE", RemoveHorseCommand},
      {"/GIVEHORSE", GiveHorseCommand},    {"/CHARM:", CharmCommand},
      {"/GIVEGEMS:", GiveGemsCommand},     {"/GIVEITEM:", GiveItemCommand},
      {"/REMOVEITEM:", RemoveItemCommand}, {"/HEALHITS", HealHitsCommand},
  };
  for (const auto& w : words) {
    if (StartsWith(line, w.word)) return w.command;
  }
  // An unknown word fails the test but still yields a callable command, so Run has no null pointer
  // to call.
  ADD_FAILURE() << "no command for " << line;
  return [](DoorSession&, std::string_view) { return HostOutcome(); };
}

// A caller of level 3 whose money table value is 1000 and experience table
// value 4000.
struct Caller {
  DoorSession session;

  Caller() {
    // The fixed seed repeats the same draws on each run, so the range checks below do not pass one
    // time and fail the next.
    session.random.Seed(-45000.25);
    session.player.level = 3;
    // The first index picks the table (10 money, 11 experience, 6 hit points), the second is the
    // caller's level.
    session.tables.numbers[10][3] = 1000;
    session.tables.numbers[11][3] = 4000;
    session.tables.numbers[6][3] = 70000;  // wider than the 16-bit hit points
    SetMoney(0, 0);
    session.player.experience.Set(0);
    session.player.fights.Set(0);
  }
  void SetMoney(int32_t money, int32_t bank) {
    session.player.moneyOnHand.Set(money);
    session.player.moneyInBank.Set(bank);
  }
  // Runs one script line as the runner hands it over.
  ScriptError Run(const std::string& line) {
    // The upper-cased copy is a named local because the command sees it only through a string_view
    // and it must live until the call returns.
    const std::string matchLine = UpperAscii(line);
    const HostOutcome outcome = CommandOf(matchLine)(session, matchLine);
    EXPECT_EQ(outcome.skipTo, "") << line;  // no award opens a block
    return outcome.error;
  }
  int32_t Money() const { return session.player.moneyOnHand.value; }
  int32_t Bank() const { return session.player.moneyInBank.value; }
  int32_t Experience() const { return session.player.experience.value; }
  // The size of the last award without its sign: /CHARM:-2 leaves 2 here.
  int32_t LastAward() const { return session.awards.lastAward; }
};

// The expected ranges follow from size times table value as the open upper end and size quarters
// of that as the lower end. Size 3 with table value 1000 gives 3000 and 3/4 of it, so 2250 to
// 2999; size 1 gives 250 to 999.
TEST(AwardSize, AmountScalesWithSizeAndLevelTable) {
  const struct {
    const char* line;
    int32_t lowest, highest;
    bool experience;
  } cases[] = {
      {"/MONEY:1", 250, 999, false},    {"/MONEY:2", 1000, 1999, false},
      {"/MONEY:3", 2250, 2999, false},  {"/MONEY:+2", 1000, 1999, false},
      {"/MONEY: 3", 2250, 2999, false}, {"/EXPER:1", 1000, 3999, true},
      {"/exper:3", 9000, 11999, true},
  };
  for (const auto& c : cases) {
    Caller caller;
    int32_t least = INT32_MAX, most = INT32_MIN;
    // The widest range holds 3000 values, so it takes this many draws to meet both of its ends.
    // Far fewer would make the exact comparisons after the loop fail.
    for (int i = 0; i < 20000; ++i) {
      // Without this reset the second pass would return kSecondAward. Money and experience go back
      // to 0 as well, so that the new balance is the amount gained.
      caller.session.awards.awardGiven = 0;
      caller.SetMoney(0, 0);
      caller.session.player.experience.Set(0);
      ASSERT_EQ(caller.Run(c.line), E::kNone) << c.line;
      const int32_t gained = c.experience ? caller.Experience() : caller.Money();
      ASSERT_EQ(gained, caller.LastAward()) << c.line;
      least = std::min(least, gained);
      most = std::max(most, gained);
    }
    EXPECT_EQ(least, c.lowest) << c.line;
    EXPECT_EQ(most, c.highest) << c.line;
  }
}

// The balances of 100000 lie far above the largest possible loss (1999 money, 3999 experience), so
// the floor at 0 cannot cut the amount and the subtraction must match exactly.
TEST(AwardSize, NegativeSizeTakesAway) {
  Caller caller;
  caller.SetMoney(100000, 0);
  caller.session.player.experience.Set(100000);
  ASSERT_EQ(caller.Run("/MONEY:-2"), E::kNone);
  EXPECT_EQ(caller.Money(), 100000 - caller.LastAward());
  EXPECT_GE(caller.LastAward(), 1000);
  caller.session.awards.awardGiven = 0;
  ASSERT_EQ(caller.Run("/EXPER:-1"), E::kNone);
  EXPECT_EQ(caller.Experience(), 100000 - caller.LastAward());
  EXPECT_GE(caller.LastAward(), 1000);
}

// Covers where a loss goes and where the balances stop. In the first case a loss of 2500 takes the
// 100 on hand and 2400 from the bank, leaving 5100 - 2500 = 2600. With only 1000 in the bank even
// the smallest loss, 2250, empties both. The smallest gain of 1000 already brings 19999000 to the
// limit of 20000000.
TEST(AwardSize, BankStepAndLimits) {
  using Expect = int32_t (*)(int32_t amount);
  const struct {
    const char* line;
    int32_t money, bank, experience;
    Expect money2, bank2, experience2;
  } cases[] = {
      // The shortfall comes out of the bank.
      {"/MONEY:-3", 100, 5000, 0, [](int32_t) { return 0; }, [](int32_t a) { return 5100 - a; },
       [](int32_t) { return 0; }},
      // An empty bank stays empty.
      {"/MONEY:-1", 0, 0, 0, [](int32_t) { return 0; }, [](int32_t) { return 0; },
       [](int32_t) { return 0; }},
      {"/MONEY:-3", 100, 1000, 0, [](int32_t) { return 0; }, [](int32_t) { return 0; },
       [](int32_t) { return 0; }},
      {"/MONEY:2", 19999000, 7, 0, [](int32_t) { return 20000000; }, [](int32_t) { return 7; },
       [](int32_t) { return 0; }},
      // Experience has no bank step and its own limit.
      {"/EXPER:-3", 0, 5000, 100, [](int32_t) { return 0; }, [](int32_t) { return 5000; },
       [](int32_t) { return 0; }},
      {"/EXPER:3", 0, 0, 199999000, [](int32_t) { return 0; }, [](int32_t) { return 0; },
       [](int32_t) { return 200000000; }},
  };
  for (const auto& c : cases) {
    Caller caller;
    caller.SetMoney(c.money, c.bank);
    caller.session.player.experience.Set(c.experience);
    ASSERT_EQ(caller.Run(c.line), E::kNone) << c.line;
    // This is the amount as rolled, before a floor or limit cuts it, so the expected balances can
    // be worked out from it.
    const int32_t amount = caller.LastAward();
    EXPECT_EQ(caller.Money(), c.money2(amount)) << c.line;
    EXPECT_EQ(caller.Bank(), c.bank2(amount)) << c.line;
    EXPECT_EQ(caller.Experience(), c.experience2(amount)) << c.line;
    const PlayerRecord& player = caller.session.player;
    // Each number is kept twice, as text and as value, and the two must still agree after a
    // balance was cut at a limit.
    EXPECT_EQ(player.moneyOnHand.text, NumberText(player.moneyOnHand.value)) << c.line;
    EXPECT_EQ(player.moneyInBank.text, NumberText(player.moneyInBank.value)) << c.line;
    EXPECT_EQ(player.experience.text, NumberText(player.experience.value)) << c.line;
    EXPECT_EQ(caller.session.awards.awardGiven, 1) << c.line;
  }
}

// The leading zeros of "0012" reveal whether the field was written: the value stays 12 either way,
// but only a rewrite turns the text into "12".
TEST(AwardSize, TwinRewrittenEvenForAZeroAmount) {
  Caller caller;
  caller.session.tables.numbers[10][3] = 0;
  caller.session.player.moneyOnHand = {"0012", 12};
  ASSERT_EQ(caller.Run("/MONEY:1"), E::kNone);
  EXPECT_EQ(caller.session.player.moneyOnHand.text, "12");
}

// Both lines of a case share one Caller, so the award mark left by the first decides the code of
// the second. A new Caller per case keeps the mark from reaching the next one.
TEST(AwardRule, OneAwardPerRun) {
  const struct {
    std::vector<std::string> lines;
    std::vector<ScriptError> codes;
  } cases[] = {
      {{"/MONEY:1", "/EXPER:1"}, {E::kNone, E::kSecondAward}},
      {{"/HEALHITS", "/GIVEITEM:3"}, {E::kNone, E::kSecondAward}},
      {{"/GIVEITEM:3", "/HEALHITS"}, {E::kNone, E::kNone}},   // heals without asking
      {{"/REMOVEITEM:3", "/MONEY:1"}, {E::kNone, E::kNone}},  // not an award itself
      {{"/FIGHTS:1", "/REMOVEITEM:3"}, {E::kNone, E::kSecondAward}},
      {{"/GIVEHORSE", "/REMOVEHORSE"}, {E::kNone, E::kSecondAward}},
      {{"/CHARM:1", "/GIVEGEMS:1"}, {E::kNone, E::kSecondAward}},
      {{"/GIVEGEMS:2", "/FIGHTS:2"}, {E::kNone, E::kSecondAward}},
      {{"/REMOVEFIGHT", "/REMOVEGEM", "/EXPER:2"}, {E::kNone, E::kNone, E::kNone}},
      {{"/MONEY:0", "/MONEY:1"}, {E::kBadAwardSize, E::kNone}},  // a refused award does not count
  };
  for (const auto& c : cases) {
    Caller caller;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(caller.Run(c.lines[i]), c.codes[i]) << c.lines[0] << " then " << c.lines[i];
    }
  }
}

// The cases sit just outside the accepted ranges. /MONEY:12 is refused because two characters are
// read, giving 12; /FIGHTS:-1 is refused because only the minus sign is read, which holds no
// number.
TEST(Attributes, InvalidParameterChangesNothing) {
  const struct {
    const char* line;
    ScriptError code;
  } cases[] = {
      {"/MONEY:12", E::kBadAwardSize},  {"/MONEY:0", E::kBadAwardSize},
      {"/MONEY:X", E::kBadAwardSize},   {"/EXPER:4", E::kBadAwardSize},
      {"/EXPER:-4", E::kBadAwardSize},  {"/FIGHTS:4", E::kBadFightsSize},
      {"/FIGHTS:0", E::kBadFightsSize}, {"/FIGHTS:-1", E::kBadFightsSize},
      {"/GIVEITEM:19", E::kBadItem},    {"/GIVEITEM:-1", E::kBadItem},
      {"/REMOVEITEM:19", E::kBadItem},  {"/GIVEGEMS:4", E::kBadGemCount},
      {"/GIVEGEMS:0", E::kBadGemCount}, {"/CHARM:0", E::kBadCharm},
      {"/CHARM:4", E::kBadCharm},       {"/CHARM:-4", E::kBadCharm},
  };
  for (const auto& c : cases) {
    Caller caller;
    // The text differs from the plain form of 12, so even writing the same value back would alter
    // the field.
    caller.session.player.moneyOnHand = {"0012", 12};
    caller.session.player.fights.Set(2);
    const std::string before = BuildRecord(caller.session.player);
    EXPECT_EQ(caller.Run(c.line), c.code) << c.line;
    EXPECT_EQ(BuildRecord(caller.session.player), before) << c.line;
    const AwardState& awards = caller.session.awards;
    EXPECT_EQ(awards.awardGiven, 0) << c.line;
    EXPECT_EQ(awards.lastAward, 0) << c.line;
    EXPECT_EQ(awards.gems, 0) << c.line;
    EXPECT_EQ(awards.charm, 0) << c.line;
    // Items run from 0 to 18, so 19 zero flags mean that none was set.
    EXPECT_EQ(std::count(awards.itemFlags.begin(), awards.itemFlags.end(), 0), 19) << c.line;
  }
}

// Size n adds between 1 and 2n - 1 fights: size 3 gives 1 to 5. At most five values are possible,
// so 500 draws are plenty to meet both ends.
TEST(Attributes, FightsCount) {
  const struct {
    const char* line;
    int32_t lowest, highest;
  } cases[] = {
      {"/FIGHTS:1", 1, 1},
      {"/FIGHTS:12", 1, 1},  // only character 9 is read
      {"/FIGHTS:2", 1, 3},
      {"/FIGHTS:3", 1, 5},
  };
  for (const auto& c : cases) {
    Caller caller;
    int32_t least = INT32_MAX, most = INT32_MIN;
    for (int i = 0; i < 500; ++i) {
      caller.session.awards.awardGiven = 0;
      // The start text "07" carries a leading zero, so the text check below also shows that the
      // field was rewritten in plain form.
      caller.session.player.fights = {"07", 7};
      ASSERT_EQ(caller.Run(c.line), E::kNone);
      const int32_t added = caller.session.player.fights.value - 7;
      ASSERT_EQ(added, caller.LastAward());
      ASSERT_EQ(caller.session.player.fights.text, NumberText(7 + added));
      least = std::min(least, added);
      most = std::max(most, added);
    }
    EXPECT_EQ(least, c.lowest) << c.line;
    EXPECT_EQ(most, c.highest) << c.line;
  }
}

// The steps share one session and build on each other's gems, charm and horse flag, so their order
// matters. awardGiven is cleared before an award that follows another one.
TEST(Attributes, SmallerCommands) {
  Caller caller;
  AwardState& awards = caller.session.awards;
  PlayerRecord& player = caller.session.player;

  EXPECT_EQ(caller.Run("/REMOVEFIGHT"), E::kNone);
  EXPECT_EQ(player.fights.value, 0);  // not below 0
  player.fights = {"02", 2};
  EXPECT_EQ(caller.Run("/REMOVEFIGHT"), E::kNone);
  EXPECT_EQ(player.fights.text, "1");
  EXPECT_EQ(caller.Run("/REMOVEGEM"), E::kNone);
  EXPECT_EQ(awards.gems, 0);

  EXPECT_EQ(caller.Run("/CHARM:-2"), E::kNone);
  EXPECT_EQ(awards.charm, -2);
  EXPECT_EQ(awards.lastAward, 2);

  awards.awardGiven = 0;
  EXPECT_EQ(caller.Run("/GIVEGEMS:3"), E::kNone);
  EXPECT_EQ(awards.gems, 3);
  EXPECT_EQ(awards.lastAward, 3);
  // No reset is needed here: /REMOVEGEM is accepted although /GIVEGEMS: has just used up the
  // award.
  EXPECT_EQ(caller.Run("/REMOVEGEM"), E::kNone);
  EXPECT_EQ(awards.gems, 2);

  awards.awardGiven = 0;
  EXPECT_EQ(caller.Run("/GIVEHORSE"), E::kNone);
  EXPECT_EQ(awards.horseFlag, 1);
  awards.awardGiven = 0;
  EXPECT_EQ(caller.Run("/REMOVEHORSE"), E::kNone);
  EXPECT_EQ(awards.horseFlag, 0);
}

TEST(Attributes, Items) {
  Caller caller;
  AwardState& awards = caller.session.awards;
  // Takes both ends of the item range, plus a lower-case line whose number follows a space. That
  // one works because two characters are read, " 7".
  for (const char* line : {"/GIVEITEM:0", "/GIVEITEM:18", "/giveitem: 7"}) {
    awards.awardGiven = 0;
    EXPECT_EQ(caller.Run(line), E::kNone) << line;
  }
  EXPECT_EQ(awards.itemFlags[0], 1);
  EXPECT_EQ(awards.itemFlags[7], 1);
  EXPECT_EQ(awards.itemFlags[18], 1);
  EXPECT_EQ(awards.lastAward, 0);  // items have no size
  // /REMOVEITEM: is refused once an award was given, so the mark of the last /GIVEITEM: has to go
  // first.
  awards.awardGiven = 0;
  EXPECT_EQ(caller.Run("/REMOVEITEM:7"), E::kNone);
  EXPECT_EQ(awards.itemFlags[7], 0);
  EXPECT_EQ(awards.awardGiven, 0);
}

TEST(Attributes, HealHitsTakesTheLowSixteenBits) {
  Caller caller;
  caller.session.player.hitPoints = {"3", 3};
  EXPECT_EQ(caller.Run("/HEALHITS"), E::kNone);
  EXPECT_EQ(caller.session.player.hitPoints.value, 70000 - 65536);
  EXPECT_EQ(caller.session.player.hitPoints.text, "4464");
  // A level beyond the table uses its last level.
  caller.session.player.level = 40;
  caller.session.tables.numbers[6][12] = 321;
  // Runs a second time without clearing awardGiven, which works because /HEALHITS does not ask for
  // it.
  EXPECT_EQ(caller.Run("/HEALHITS"), E::kNone);
  EXPECT_EQ(caller.session.player.hitPoints.value, 321);
}

// Twice 2000000000 is 4000000000, above the 32-bit maximum of 2147483647, and one fight added to
// 32767 leaves 16 bits. Both must throw, not wrap round or return a script error.
TEST(Attributes, NumbersOutsideTheirWidthAreFaults) {
  Caller caller;
  caller.session.tables.numbers[10][3] = 2000000000;  // 2 x table value exceeds 32 bits
  EXPECT_THROW(caller.Run("/MONEY:2"), Fault);
  // This step also relies on the failed /MONEY:2 not counting as the award; otherwise /FIGHTS:1
  // would return kSecondAward and throw nothing.
  caller.session.player.fights.Set(32767);
  EXPECT_THROW(caller.Run("/FIGHTS:1"), Fault);
}

}  // namespace
}  // namespace quarn::hostdata
