/*
 * Checks the command-line parser alone, then runs whole visits through the rig. A visit test
 * prepares the installation and queues the keys first, because RunVisit comes back only when the
 * visit is over. It then compares the screen, the serial line, the session and the player file
 * with what start-up should have left. The caller is record 2 of three, so a write at the wrong
 * place would show in a neighbour.
 */
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "hostdata/state.h"
#include "script/state.h"
#include "support/rig.h"

namespace quarn::startup {
namespace {

using support::InstallationFolder;
using support::PlayerFields;
using support::Rig;

TEST(CommandLine, FindsNodeAndHomeInTheUpperCasedLine) {
  struct Case {
    const char* text;
    bool hasNode;
    int node;
    bool hasHome;
    const char* home;
  };
  // The node is read from the two characters after the first N, so "N123" gives 12. The home is
  // everything after the # with the blanks at its end cut, which is why an N1 behind the path
  // stays part of it. Only a backslash counts as the closing separator: "/SRV/QUARN/" still gets
  // one added.
  const Case cases[] = {
      {"n3 #c:\\doors\\", true, 3, true, "C:\\DOORS\\"},
      // The first N wins, even inside the path: "EW" reads as 0.
      {"#C:\\DOORS\\NEW\\ N1", true, 0, true, "C:\\DOORS\\NEW\\ N1\\"},
      {"N1 #", true, 1, true, "\\"},
      {"   N18 #/srv/quarn/   ", true, 18, true, "/SRV/QUARN/\\"},
      {"N01 #x\\", true, 1, true, "X\\"},
      {"N123 #x", true, 12, true, "X\\"},
      {"N-5 #x", true, -5, true, "X\\"},
      {"N", true, 0, false, ""},
      {"N2", true, 2, false, ""},
      {"#c:\\doors", false, 0, true, "C:\\DOORS\\"},
      {"", false, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandLine parsed = ParseCommandLine(c.text);
    EXPECT_EQ(parsed.hasNode, c.hasNode);
    EXPECT_EQ(parsed.node, c.node);
    EXPECT_EQ(parsed.hasHome, c.hasHome);
    EXPECT_EQ(parsed.homeDirectory, c.home);
  }
}

// Row 25 is included, so a status line would also make the screen count as used.
bool ScreenBlank(const Rig& h) {
  for (int row = 1; row <= 25; ++row) {
    if (!h.Row(row).empty()) return false;
  }
  return true;
}

TEST(StartupVisit, WithoutANodeShowsTheNoteAndTouchesNothing) {
  // None of these texts holds an N anywhere. The parser searches the whole line, so a path with
  // that letter in it would pass as a node number.
  for (const std::string commandLine : {"", "#/srv/bbs/", "  #c:\\doors"}) {
    SCOPED_TRACE(commandLine);
    Rig h(support::kOnDisk);
    // Taken away beforehand so that the check after the visit can tell whether start-up put the
    // file back.
    h.folder->Remove("node/ZORVANE.CFG");
    const std::string players = h.folder->Read("data/PLAYERS.DAT");
    EXPECT_FALSE(h.RunVisit(commandLine).sessionEnded);
    EXPECT_EQ(h.Row(1), "Note: You must now pass a node number to Zorvane, in the");
    EXPECT_EQ(h.Row(2), "      form Nx.  such as ZORVANE N0 (for a single-node bbs) or");
    EXPECT_EQ(h.Row(3), "      ZORVANE N1, ZORVANE N2, ZORVANE N3, ZORVANE N18 and");
    EXPECT_EQ(h.Row(4), "      so on.  Read the .docs for info on setting this up.");
    EXPECT_EQ(h.screen().At(1, 1).fg, 15);
    EXPECT_EQ(h.screen().At(4, 7).fg, 15);
    // Four lines, then two empty ones: the cursor waits on row 7.
    EXPECT_EQ(h.screen().CursorRow(), 7);
    EXPECT_FALSE(h.folder->Exists("node/ZORVANE.CFG"));
    EXPECT_EQ(h.folder->Read("data/PLAYERS.DAT"), players);
    EXPECT_TRUE(h.serial.sent.empty());
  }
}

TEST(StartupVisit, WithoutAHomeDirectoryEndsSilentlyBeforeReadingAnything) {
  Rig h(support::kOnDisk);
  // A remote caller gives the check on serial.opened its meaning: the fake port never opens for a
  // local one.
  h.folder->MakeRemote();
  h.folder->Remove("node/ZORVANE.CFG");
  const std::string players = h.folder->Read("data/PLAYERS.DAT");
  EXPECT_FALSE(h.RunVisit("N0").sessionEnded);
  EXPECT_TRUE(ScreenBlank(h));
  EXPECT_FALSE(h.folder->Exists("node/ZORVANE.CFG"));  // the host config was never opened
  EXPECT_FALSE(h.serial.opened);
  EXPECT_EQ(h.folder->Read("data/PLAYERS.DAT"), players);
}

// The caller leaves at the floor menu: X, then Enter at its one-key prompt.
constexpr const char* kLeaveAtOnce = "X\r\r";

TEST(StartupVisit, AWholeVisitSavesTheRecordWithOnlyTheDoorsColumnsChanged) {
  Rig h(support::kOnDisk);
  PlayerFields caller = InstallationFolder::DefaultPlayer(2);
  // Index 19 of the marker is index 55 of the record, as the marker starts at index 36.
  caller.marker[19] = 'x';  // column 56 always comes back as "|"
  h.folder->WritePlayers(
      {InstallationFolder::DefaultPlayer(1), caller, InstallationFolder::DefaultPlayer(3)});
  const std::string before = h.folder->Read("data/PLAYERS.DAT");
  h.keyboard.Type(kLeaveAtOnce);

  EXPECT_TRUE(h.RunVisit().sessionEnded);

  const std::string after = h.folder->Read("data/PLAYERS.DAT");
  ASSERT_EQ(after.size(), before.size());
  // Records are 240 bytes long, so the three start at 0, 240 and 480.
  EXPECT_EQ(h.folder->PlayerRecordBytes(1), before.substr(0, 240));
  EXPECT_EQ(h.folder->PlayerRecordBytes(3), before.substr(480, 240));

  // The trip reward changes money or experience (table 10 or 11 at level 3);
  // everything else of the caller's record is as the host game wrote it, apart
  // from the marker column 56 and the last two columns.
  const std::string record = h.folder->CallerRecord();
  const std::string original = before.substr(240, 240);
  const int money = std::stoi(record.substr(15, 8));
  const int experience = std::stoi(record.substr(66, 8));
  // The caller starts with 1000 money and 1200 experience. The reward goes to one of the two at
  // random, so the test works out which one moved and requires the other to be unchanged.
  const bool moneyReward = money != 1000;
  const int reward = moneyReward ? money - 1000 : experience - 1200;
  const int table = moneyReward ? 10 : 11;
  EXPECT_EQ(moneyReward ? experience : money, moneyReward ? 1200 : 1000);
  // The reward lies from 2.25 times the table value up to, but not including, 3 times. For money
  // the value is 10003, which allows 22507 to 30008; for experience it is 11003, which allows
  // 24757 to 33008. Multiplying by 4 keeps the lower bound in whole numbers.
  EXPECT_GE(reward * 4, 9 * (table * 1000 + 3));
  EXPECT_LT(reward, 3 * (table * 1000 + 3));

  // The two reward fields are copied from the saved record because their values were checked
  // above; all other bytes must match exactly. Indexes count from 0, so 48 is column 49 and 238 is
  // the first of the last two columns.
  std::string expected = original;
  expected.replace(15, 8, record.substr(15, 8));
  expected.replace(66, 8, record.substr(66, 8));
  expected[48] = ' ';
  expected[55] = '|';
  expected.replace(238, 2, "  ");
  EXPECT_EQ(record, expected);
  EXPECT_TRUE(h.serial.sent.empty());  // a local caller
}

TEST(StartupVisit, TheDailyResetComparesOnlyTheDayOfTheMonth) {
  struct Case {
    const char* trips;
    const char* storedDay;
    const char* today;
    const char* areaAfter;  // extension characters 100-103
    int tripsUsed;
  };
  // With "14" stored and the 15th as today, the days differ: the trips turn to blanks and the day
  // to "15". With " 5" stored on the 5th, both read as 5, so nothing is rewritten and the blank
  // stays. A blank day reads as 0, which no date matches, so it leads to a reset.
  const Case cases[] = {
      {"7 ", "15", "07-15-2026", "7 15", 7},  // same day, a later month
      {"7 ", "14", "06-15-2026", "  15", 0},
      {"12", " 5", "05-05-2026", "12 5", 12},  // " 5" and "05" are the same number
      {"9 ", "  ", "06-01-2026", "  01", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.storedDay) + " / " + c.today);
    Rig h(support::kOnDisk);
    PlayerFields caller = InstallationFolder::DefaultPlayer(2);
    caller.extension = PlayerFields::Extension(c.trips, c.storedDay);
    h.folder->WritePlayers(
        {InstallationFolder::DefaultPlayer(1), caller, InstallationFolder::DefaultPlayer(3)});
    h.clock.SetDate(c.today);
    h.keyboard.Type(kLeaveAtOnce);
    EXPECT_TRUE(h.RunVisit().sessionEnded);
    // Leaving at once uses no trip, so the count after the visit is still the one the reset left.
    EXPECT_EQ(h.session.player.tripsUsedToday, c.tripsUsed);
    // The extension area is 128 characters from index 110 and ends at 238, where the last two
    // columns begin. Its characters 100-103 are therefore at 99-102: two for the trips, two for
    // the day.
    const std::string area = h.folder->CallerRecord().substr(110, 128);
    EXPECT_EQ(area.substr(99, 4), c.areaAfter);
    // The rest of the extension area is the host game's.
    EXPECT_EQ(area.substr(0, 99), caller.extension.substr(0, 99));
    EXPECT_EQ(area.substr(103), caller.extension.substr(103));
  }
}

TEST(StartupVisit, BringsTheCallerToTheElevatorWithTheVisitValuesSet) {
  Rig h(support::kOnDisk);
  PlayerFields caller = InstallationFolder::DefaultPlayer(2);
  // Level 0 makes FindCaller raise the level, which the saved record shows further down.
  caller.level = "0";
  h.folder->WritePlayers(
      {InstallationFolder::DefaultPlayer(1), caller, InstallationFolder::DefaultPlayer(3)});
  h.folder->Write("home/QuarnIgm.Cfg", "one\r\ntwo\r\n 5 trips\r\n");
  h.keyboard.Type(kLeaveAtOnce);

  EXPECT_TRUE(h.RunVisit().sessionEnded);

  const DoorSession& s = h.session;
  EXPECT_EQ(s.stepName, "Begin/2");
  EXPECT_EQ(s.settings.tripsPerDay, 5);
  EXPECT_EQ(s.settings.tripsPerDayText, " 5 trips");
  // The test writes no floor list; these two entries come from the rig's own installation.
  ASSERT_EQ(s.settings.installedIgmList.size(), 2u);
  EXPECT_EQ(s.settings.installedIgmList[0], "TESTIGM        ");
  // The letter is a random pick of three, so any of them is accepted.
  EXPECT_NE(std::string("PDM").find(s.moodLetter), std::string::npos);
  EXPECT_EQ(s.age, 21);
  EXPECT_EQ(s.engineLevel, 16);
  // A level below 1 is raised after the first save; the last save writes 1.
  EXPECT_EQ(h.folder->CallerRecord().substr(74, 2), "1 ");
  EXPECT_NE(h.ScreenText().find("Welcome to the test elevator."), std::string::npos);
  // The status line is on: the caller's two names on row 25.
  EXPECT_NE(h.Row(25).find("Johnny"), std::string::npos);
  EXPECT_NE(h.Row(25).find("John Caller"), std::string::npos);
}

}  // namespace
}  // namespace quarn::startup
