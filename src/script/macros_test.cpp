/*
 * Checks macro expansion by sending whole lines through ExpandPipeMacros and comparing the full
 * result, so a wrong value, a lost character or a wrong order all show. FillSession supplies the
 * values that the table expects; the dialect is set on the runner afterwards because a few macros
 * read differently under it. Re-scanning, the clock macros and the 12-hour conversion have tests
 * of their own.
 */
#include "script/macros.h"

#include <gtest/gtest.h>

#include <string>

#include "hostdata/state.h"
#include "script/state.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::Rig;

// A caller and a session with a distinct value behind every macro.
void FillSession(DoorSession& session) {
  hostdata::PlayerRecord& player = session.player;
  player.playerName = "Ann";
  player.recordTextD = "TextD";
  player.experience.value = 1234;
  player.moneyOnHand.value = -5;
  player.moneyInBank.value = 700;
  player.level = 3;
  player.fights.value = 9;
  player.nameIndexI = 2;
  player.nameIndexJ = 12;
  player.tripsUsedToday = 2;
  // The second index must match nameIndexI (2) here and nameIndexJ (12) on the next line;
  // otherwise the "|I|J" case no longer gives "KnightTwelve".
  session.tables.names[3][2] = "Knight";
  session.tables.names[1][12] = "Twelve";
  session.host.hostText = "Host One";
  session.awards.lastAward = 150;
  session.awards.charm = 7;
  session.awards.gems = 4;
  // The leading blank is deliberate data: it must come through untrimmed, as in "021 5 trips2".
  session.settings.tripsPerDayText = " 5 trips";
  for (int i = 1; i <= 9; ++i) session.vars->val[i] = i * 10;
  // Replaces the 10 from the loop, so that a negative number is covered: the run of nine VAL
  // macros starts with "-7", then 20, 30 and so on.
  session.vars->val[1] = -7;
  for (int i = 1; i <= 6; ++i) session.vars->strings[i] = "s" + std::to_string(i);
}

struct MacroCase {
  const char* line;
  Dialect dialect;
  const char* expanded;
};

TEST(ExpandPipeMacros, Table) {
  // In "a||b" the second bar is taken as the macro character of the first, so both vanish and "b"
  // stays plain text.
  const MacroCase cases[] = {
      {"Hi |a and |A!", Dialect::kHost, "Hi Ann and Ann!"},
      {"|B", Dialect::kHost, "Host One"},
      {"|B", Dialect::kLord, "0"},
      {"|C|E|F|G|H|K", Dialect::kHost, "1501234-570039"},
      {"|D", Dialect::kHost, "TextD"},
      {"|D", Dialect::kLord, "7"},
      {"|I|J", Dialect::kHost, "KnightTwelve"},
      {"|L|Q|R|S", Dialect::kHost, "021 5 trips2"},
      {"|M", Dialect::kHost, "1.1b"},
      {"|m", Dialect::kLord, "1.XX"},
      {"|N|O|P|T|U|V", Dialect::kHost, "s1s2s3s4s5s6"},
      {"|X", Dialect::kHost, ""},
      {"|x", Dialect::kLord, "4"},
      {"|1 |2 |3 |4 |5", Dialect::kHost, "square silver table Anna perfect"},
      {"|!|@|#|$|%|^|&|*|(", Dialect::kHost, "-72030405060708090"},
      {"a||b", Dialect::kHost, "ab"},
      {"[|w|W|0|6|7|8|9|)| ]", Dialect::kHost, "[]"},
      {"ends|", Dialect::kHost, "ends"},
      {"no macros at all", Dialect::kHost, "no macros at all"},
  };
  for (const MacroCase& c : cases) {
    // A fresh rig for each case keeps values and dialect from leaking into the next.
    Rig rig;
    FillSession(rig.session);
    rig.session.runner->scriptDialect = c.dialect;
    EXPECT_EQ(ExpandPipeMacros(rig.session, c.line), c.expanded) << c.line;
  }
}

TEST(ExpandPipeMacros, ValuesAreNotScannedAgain) {
  Rig rig;
  rig.session.vars->strings[1] = "|A";
  // Gives |A a value, so that a second scan would turn the result into "Ann".
  rig.session.player.playerName = "Ann";
  EXPECT_EQ(ExpandPipeMacros(rig.session, "|N"), "|A");
}

TEST(ExpandPipeMacros, DateAndTimeFromTheClock) {
  Rig rig;
  rig.clock.SetDate("01-02-2026");
  // This is 86370 seconds, half a minute before midnight: the seconds are cut off, not rounded up
  // to the next day.
  rig.clock.SetTimeOfDay(23 * 3600 + 59 * 60 + 30);
  EXPECT_EQ(ExpandPipeMacros(rig.session, "|Y at |Z"), "01/02/26 at 11:59 PM");
}

TEST(TwelveHourTime, Table) {
  // The hour 00 stays 0 and 12 stays 12, while 13 becomes 1; AM changes to PM at 12.
  const std::pair<const char*, const char*> cases[] = {
      {"00:05:00", "0:05 AM"},  {"09:30:12", "9:30 AM"}, {"11:59:59", "11:59 AM"},
      {"12:15:00", "12:15 PM"}, {"13:00:00", "1:00 PM"}, {"23:59:00", "11:59 PM"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(TwelveHourTime(text), shown) << text;
}

}  // namespace
}  // namespace quarn::script
