// The failures of start-up, each as a whole visit, and the report each shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fault/testkit.h"
#include "hostdata/state.h"
#include "session/text.h"
#include "support/rig.h"

namespace quarn::fault {
namespace {

using support::InstallationFolder;
using support::Rig;

// What the visit leaves of the player file: kUntouched means the whole file is byte for byte as
// before, kSavedAndCleared that the caller's record was written back with its marker blanked.
enum class RecordAfter { kUntouched, kSavedAndCleared };

// The line without ~ stands above John Caller, so the name search meets it before it can reach the
// caller.
std::string WithoutTheCallerTilde() {
  return "Alice Board~Alice\r\nJust a note\r\nJohn Caller~Johnny\r\n";
}

// One failure and what it must lead to. The arrange step spoils a working installation just before
// the visit, and the other fields are what the visit is then held to.
struct FailureCase {
  const char* name;
  std::function<void(Rig&)> arrange;
  std::vector<std::string> report;  // consecutive rows; empty: no report at all
  bool sessionEnded;
  RecordAfter record;
  const char* commandLine = nullptr;  // default: node 0 and the fixture's home
};

// Shared by the cases that fail while the host tables step is in force; a missing node
// configuration shows the same text as a bad Stuff.Dat.
const std::vector<std::string> kHostTablesReport = {"Error Encountered:",
                                                    "Possible: STUFF.DAT is i/c."};

// Grouped by how far start-up gets. The cases with the host tables report expect sessionEnded
// false, all later ones true. The record stays untouched up to the player file cases; from
// IGMLIST.DAT on it is expected saved and cleared.
std::vector<FailureCase> FailureCases() {
  return {
      {"node configuration missing", [](Rig& h) { h.folder->Remove("node/ZORVANE.CFG"); },
       kHostTablesReport, false, RecordAfter::kUntouched},
      {"Stuff.Dat missing", [](Rig& h) { h.folder->Remove("data/Stuff.Dat"); }, kHostTablesReport,
       false, RecordAfter::kUntouched},
      {"Stuff.Dat one item short",
       [](Rig& h) { h.folder->Write("data/Stuff.Dat", InstallationFolder::BuildStuffDat(169)); },
       kHostTablesReport, false, RecordAfter::kUntouched},
      {"Stuff.Dat one item short, blank lines after",
       [](Rig& h) {
         // Item 170 belongs to table 14, which holds text, so an empty item would be stored
         // without complaint. ReadPresentItem has to refuse an empty item that the end of the file
         // follows, or blank padding would pass for the missing one.
         h.folder->Write("data/Stuff.Dat", InstallationFolder::BuildStuffDat(169) + "\r\n  \r\n");
       },
       kHostTablesReport, false, RecordAfter::kUntouched},
      {"modem file missing",
       [](Rig& h) { h.folder->Remove("node/MODEM.CFG"); },
       {"Error Encountered:", "Possible: ModCFG1: [MODEM.CFG]"},
       true,
       RecordAfter::kUntouched},
      {"modem file holding only the caller's name",
       [](Rig& h) {
         // Here the file exists but ends too early. The report equals that of a missing file
         // because the step text has not yet moved on from ModCFG1.
         h.folder->Write("node/MODEM.CFG", std::string(InstallationFolder::kBoardName) + "\r\n");
       },
       {"Error Encountered:", "Possible: ModCFG1: [MODEM.CFG]"},
       true,
       RecordAfter::kUntouched},
      {"node 2 without its files",
       [](Rig&) {},
       {"Error Encountered:", "Possible: ModCFG1: [MODEM.2]"},
       true,
       RecordAfter::kUntouched,
       "N2"},
      {"time-left file missing",
       [](Rig& h) { h.folder->Remove("node/TimeLeft.0"); },
       {"Error Encountered:", "Possible: Gosub LoadTime"},
       true,
       RecordAfter::kUntouched},
      {"NAMELIST.DAT missing",
       [](Rig& h) { h.folder->Remove("data/NAMELIST.DAT"); },
       {"No Name Found", "Possible: Unknown."},
       true,
       RecordAfter::kUntouched},
      {"NAMELIST.DAT line without ~ above the caller",
       [](Rig& h) { h.folder->Write("data/NAMELIST.DAT", WithoutTheCallerTilde()); },
       {"No Name Found", "Possible: Unknown."},
       true,
       RecordAfter::kUntouched},
      {"board name not in NAMELIST.DAT",
       [](Rig& h) { h.folder->Write("data/NAMELIST.DAT", "Alice Board~Alice\r\n"); },
       {},
       true,
       RecordAfter::kUntouched},
      {"end-of-records byte before the caller",
       [](Rig& h) {
         // 240 bytes is one whole player record, so the record after it keeps its alignment. The
         // search must stop at the zeros and never reach the caller behind them, which ends the
         // visit without a report.
         std::string zero(240, '\0');
         h.folder->Write(
             "data/PLAYERS.DAT",
             InstallationFolder::BuildPlayerRecord(InstallationFolder::DefaultPlayer(1)) + zero +
                 InstallationFolder::BuildPlayerRecord(InstallationFolder::DefaultPlayer(2)));
       },
       {},
       true,
       RecordAfter::kUntouched},
      {"IGMLIST.DAT missing",
       [](Rig& h) { h.folder->Remove("home/IGMLIST.DAT"); },
       {"Error Encountered:", "Possible: Begin/2"},
       true,
       RecordAfter::kSavedAndCleared},
      {"memory runs out reading IGMLIST.DAT",
       [](Rig& h) { h.folder->files.RunOutOfMemoryReading("IGMLIST.DAT"); },
       {"Error Encountered:", "Possible: Begin/2"},
       true,
       RecordAfter::kSavedAndCleared},
      {"default settings cannot be written",
       [](Rig& h) {
         // Without a settings file ReadSettings falls back to writing the defaults. It catches a
         // Fault from the reading only, so the failed write gets out and is reported under
         // Begin/2.
         h.folder->Remove("home/QuarnIgm.Cfg");
         h.folder->files.FailWrites("QuarnIGM.Cfg");
       },
       {"Error Encountered:", "Possible: Begin/2"},
       true,
       RecordAfter::kSavedAndCleared},
      // Script errors report to the caller and wait for Enter instead of pausing.
      {"igmlist.txt missing",
       [](Rig& h) {
         h.folder->Remove("home/igmlist.txt");
         h.keyboard.Type("\r");
       },
       {"IGM SCRIPT FILE COULD NOT BE OPENED"},
       true,
       RecordAfter::kSavedAndCleared},
      {"igmlist.txt with a LORD header",
       [](Rig& h) {
         // A text line follows the header, so it is the header that gets the script refused and
         // not a lack of lines after it.
         h.folder->Write("home/igmlist.txt", "LORD IGM SCRIPT: ELEVATOR\r\ntext\r\n");
         h.keyboard.Type("\r");
       },
       {"ATTEMPTED TO OPEN AN INVALID OR NON-REFERENCING SCRIPT FILE"},
       true,
       RecordAfter::kSavedAndCleared},
  };
}

// Runs each case twice, for a local and a remote caller, and compares the screen, the waiting
// time, the serial channel and the player file with what the case expects.
TEST(StartupFailure, EachEndsAsItsHandlerSays) {
  for (const FailureCase& c : FailureCases()) {
    for (const bool remote : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (remote ? ", remote caller" : ", local caller"));
      // A new rig for each run keeps a removed file or a forced write failure from reaching the
      // next one.
      Rig h(support::kOnDisk);
      if (remote) h.folder->MakeRemote();
      c.arrange(h);
      // Taken after the arrange step, because the end-of-records case rewrites PLAYERS.DAT itself;
      // an earlier copy would differ even if the visit wrote nothing.
      const std::string players = h.folder->Read("data/PLAYERS.DAT");
      const std::string callerBefore = h.folder->CallerRecord();

      // A case's own command line takes the place of the first three characters of the rig's, so
      // "N2" changes the node and the rest, with the home folder, stays.
      const bool ended =
          c.commandLine
              ? h.RunVisit(std::string(c.commandLine) + " " + h.folder->CommandLine().substr(3))
                    .sessionEnded
              : h.RunVisit().sessionEnded;

      EXPECT_EQ(ended, c.sessionEnded);
      if (c.report.empty()) {
        EXPECT_EQ(h.ScreenText().find("Possible:"), std::string::npos) << h.ScreenText();
        EXPECT_EQ(h.ScreenText().find("No Name Found"), std::string::npos);
      } else {
        EXPECT_TRUE(ShowsLines(h, c.report)) << h.ScreenText();
      }
      // A fault report pauses 2 seconds; nothing else in these visits waits.
      const bool faultReport = !c.report.empty() && StartsWith(c.report.back(), "Possible: ");
      // The upper bound matters as well: a report shown twice would wait 4 seconds and fail the
      // 2.5 limit. Script errors and silent endings must stay below half a second.
      EXPECT_GE(h.clock.waited, faultReport ? 2.0 : 0.0);
      EXPECT_LT(h.clock.waited, faultReport ? 2.5 : 0.5);
      // Fault reports are for the sysop: the caller's channel carries none of them.
      EXPECT_EQ(h.serial.sent.find("Possible:"), std::string::npos);
      EXPECT_EQ(h.serial.sent.find("No Name Found"), std::string::npos);
      // A visit can fail before the port is opened, and only an opened port has to be closed
      // again.
      if (remote && h.serial.opened) {
        EXPECT_TRUE(h.serial.closed);
      }
      if (c.record == RecordAfter::kUntouched) {
        EXPECT_EQ(h.folder->Read("data/PLAYERS.DAT"), players);
      } else {
        const std::string record = h.folder->CallerRecord();
        EXPECT_EQ(record[48], ' ');           // marker cleared
        EXPECT_EQ(record.substr(238), "  ");  // and the record really rewritten
        // Bytes 110 to 237 must survive the save unchanged; 110 + 128 = 238 is where the two
        // blanks checked above begin.
        EXPECT_EQ(record.substr(110, 128), callerBefore.substr(110, 128));
      }
    }
  }
}

TEST(StartupFailure, TheHostTablesReportStandsAloneOnAClearedScreen) {
  Rig h(support::kOnDisk);
  h.folder->Remove("data/Stuff.Dat");
  EXPECT_FALSE(h.RunVisit().sessionEnded);
  EXPECT_EQ(h.Row(1), "Error Encountered:");
  EXPECT_EQ(h.Row(2), "Possible: STUFF.DAT is i/c.");
  // The rest of the screen must be blank, so text left from before the failure is caught too; the
  // table test asks only for the report's own rows.
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(h.Row(row), "") << row;
}

TEST(StartupFailure, AMissingNodeConfigurationIsLeftBehindEmpty) {
  Rig h(support::kOnDisk);
  h.folder->Remove("node/ZORVANE.CFG");
  EXPECT_FALSE(h.RunVisit().sessionEnded);
  // The test removed the file and does not write it again, so the visit itself must have created
  // it.
  EXPECT_TRUE(h.folder->Exists("node/ZORVANE.CFG"));
  EXPECT_EQ(h.folder->Read("node/ZORVANE.CFG"), "");
}

// The counterpart of the table's case with the bad line above the caller: the search ends at the
// caller's line, so a bad one further down does no harm.
TEST(StartupFailure, ALineWithoutTildeBelowTheCallerIsNeverRead) {
  Rig h(support::kOnDisk);
  h.folder->Write("data/NAMELIST.DAT", "John Caller~Johnny\r\nno tilde here\r\n");
  // Start-up succeeds here, so the visit needs keys to reach its end.
  h.keyboard.Type("X\r\r");
  EXPECT_TRUE(h.RunVisit().sessionEnded);
  EXPECT_EQ(h.ScreenText().find("No Name Found"), std::string::npos);
  // An ordinary visit also returns sessionEnded true, as many failures do; the name after the ~
  // shows that the lookup worked.
  EXPECT_EQ(h.session.player.playerName, "Johnny");
}

}  // namespace
}  // namespace quarn::fault
