// The fault reports as they end a whole visit, and the pause they make.
#include "fault/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "door/state.h"
#include "door/statusline.h"
#include "fault/testkit.h"
#include "support/rig.h"

namespace quarn::fault {
namespace {

using support::Rig;

TEST(FaultReport, AFaultDuringTheFinalSaveEndsInTheLastResortReport) {
  Rig h(support::kOnDisk);
  h.folder->files.FailWrites("PLAYERS.DAT", 1);  // the in-program mark is the one save that works
  h.keyboard.Type("X\r\r");

  EXPECT_FALSE(h.RunVisit().sessionEnded);

  EXPECT_TRUE(
      ShowsLines(h, {"Error Encountered:", "Possible: Begin/2", "Sysop: Fatal Error encountered!"}))
      << h.ScreenText();
  EXPECT_EQ(h.folder->CallerRecord()[48], '+');  // the marker stays set
  EXPECT_GE(h.clock.waited, 5.0);                // two seconds, then three more
  EXPECT_LT(h.clock.waited, 5.5);
}

TEST(FaultReport, AFaultInsideAnIgmNamesTheLastStepAndSavesTheRecord) {
  Rig h(support::kOnDisk);
  h.folder->Write("home/TESTIGM1.IGM",
                  "ZORVANE IGM SCRIPT: TEST\r\n`4Red alert\r\n/NEWS:`2Something happened\r\n");
  h.folder->files.FailWrites("NEWS.TXT");
  h.keyboard.Type("1\r");

  EXPECT_TRUE(h.RunVisit().sessionEnded);

  EXPECT_TRUE(ShowsLines(h, {"Error Encountered:", "Possible: Finished Init of In$"}))
      << h.ScreenText();
  const std::string record = h.folder->CallerRecord();
  EXPECT_EQ(record[48], ' ');
  EXPECT_EQ(record.substr(110 + 99, 2), "2 ");  // the trip was counted
  // The report is plain console output in the colours the script left.
  int alert = 1, report = 1;
  while (alert <= 25 && h.Row(alert) != "Red alert") ++alert;
  while (report <= 25 && !EndsWith(h.Row(report), "Error Encountered:")) ++report;
  ASSERT_LE(alert, 25) << h.ScreenText();
  ASSERT_LE(report, 25);
  const int reportCol =
      static_cast<int>(h.Row(report).size() - std::string("Error Encountered:").size()) + 1;
  EXPECT_EQ(h.screen().At(report, reportCol).fg, h.screen().At(alert, 1).fg);
  EXPECT_NE(h.screen().At(report, reportCol).fg, 7);
  EXPECT_EQ(h.serial.sent.find("Error Encountered:"), std::string::npos);
}

// Pause, on a session wired to the doubles but not started.
class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session().time.minutesLeft = 10;
    door::ArmClock(session());
    door::ReleaseClock(session());
  }
  DoorSession& session() { return h.session; }
  Rig h{support::kOnDisk};
};

TEST_F(PauseTest, WaitsTheSecondsAndKeepsTheClockTicking) {
  Pause(session(), 2);
  EXPECT_GE(h.clock.waited, 2.0);
  EXPECT_LT(h.clock.waited, 2.1);
  EXPECT_EQ(session().time.minutesLeft, 9);
  EXPECT_EQ(session().time.secondsLeft, 58);
}

TEST_F(PauseTest, ACallerWhoHungUpEndsThePauseAtOnce) {
  session().modem.port = 1;
  h.serial.Open(session().modem, session().modem.irq);
  h.serial.DropCarrier();
  Pause(session(), 2);
  EXPECT_EQ(h.clock.waited, 0.0);
}

TEST_F(PauseTest, AWaitAcrossMidnightEndsAtOnce) {
  h.clock.SetTimeOfDay(24 * 3600.0 - 0.5);
  Pause(session(), 3);
  EXPECT_LE(h.clock.waited, 1.0);  // no later than the first tick after midnight
}

}  // namespace
}  // namespace quarn::fault
