#include "door/sessionend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/input.h"
#include "door/seriallink.h"
#include "door/state.h"
#include "door/statusline.h"
#include "hostdata/filenames.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "session/leadingnumber.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

constexpr const char* kPlayers = "C:\\ZORVANE\\DATA\\PLAYERS.DAT";

// A caller whose record is loaded and marked as in the program, with the given
// per-level table value for both money and experience.
void LoadCaller(Rig& rig, int32_t tableValue, int32_t experience, int32_t money) {
  DoorSession& session = rig.session;
  session.host.dataDirectory = "C:\\ZORVANE\\DATA\\";
  hostdata::PlayerRecord& player = session.player;
  player.playerName = "Galahad";
  player.markerField = std::string(12, ' ') + "+" + std::string(7, ' ');
  player.level = 3;
  player.levelText = "3";
  player.experience.text = "0" + std::to_string(experience);
  player.experience.value = experience;
  player.moneyOnHand.text = "0" + std::to_string(money);
  player.moneyOnHand.value = money;
  player.recordLoaded = true;
  session.tables.numbers[10][3] = tableValue;
  session.tables.numbers[11][3] = tableValue;
  rig.files.Put("C:\\ZORVANE\\DATA\\PLAYERS.DAT", hostdata::BuildRecord(player));
}

int32_t SavedNumber(Rig& rig, hostdata::Column column) {
  return LeadingInt32(rig.files.Get(kPlayers).substr(column.offset, column.width));
}

// A hang-up between the marking of the record and the reading of its numbers
// ends the visit with the numbers still unread: the reward goes on top of the
// caller's own money and experience, never in place of them.
TEST(EndSession, BeforeTheNumbersAreReadKeepsTheCallersMoneyAndExperience) {
  for (int seed = 1; seed <= 20; ++seed) {
    Rig rig;
    rig.session.random.Seed(seed);
    LoadCaller(rig, 1000, 500000, 927870);
    rig.session.player.experience.value = 0;
    rig.session.player.moneyOnHand.value = 0;
    ASSERT_TRUE(RunToEnd([&] { EndSession(rig.session); }).has_value());
    EXPECT_GE(SavedNumber(rig, hostdata::kExperience), 500000) << "seed " << seed;
    EXPECT_GE(SavedNumber(rig, hostdata::kMoney), 927870) << "seed " << seed;
  }
}

TEST(EndSession, TripRewardLiesInTheSizeThreeRangeAndIsSaved) {
  bool sawExperience = false, sawMoney = false;
  for (int seed = 1; seed <= 60; ++seed) {
    Rig rig;
    rig.session.random.Seed(seed);
    LoadCaller(rig, 1000, 500, 700);
    const auto over = RunToEnd([&] { EndSession(rig.session); });
    ASSERT_TRUE(over.has_value());
    EXPECT_TRUE(over->sessionEnded);
    const int32_t experience = SavedNumber(rig, hostdata::kExperience);
    const int32_t money = SavedNumber(rig, hostdata::kMoney);
    EXPECT_NE(experience != 500, money != 700) << "exactly one of them grows";
    const int32_t reward = (experience - 500) + (money - 700);
    EXPECT_GE(reward, 2250);
    EXPECT_LT(reward, 3000);
    sawExperience |= experience != 500;
    sawMoney |= money != 700;
    EXPECT_EQ(rig.files.Get(kPlayers)[hostdata::kMarker.offset + hostdata::kInProgramAt], ' ');
    EXPECT_FALSE(rig.session.time.tickArmed);
    EXPECT_TRUE(rig.serial.closed);
  }
  EXPECT_TRUE(sawExperience);
  EXPECT_TRUE(sawMoney);
}

TEST(EndSession, ZeroTableValueRewritesOnlyTheTextTwin) {
  Rig rig;
  LoadCaller(rig, 0, 500, 700);
  ASSERT_TRUE(RunToEnd([&] { EndSession(rig.session); }).has_value());
  const hostdata::PlayerRecord& player = rig.session.player;
  EXPECT_EQ(player.experience.value, 500);
  EXPECT_EQ(player.moneyOnHand.value, 700);
  EXPECT_NE(player.experience.text == "500", player.moneyOnHand.text == "700");
}

TEST(EndSession, SumIsCappedAtTwoHundredMillionAndKeepsEveryDigit) {
  for (int seed = 1; seed <= 10; ++seed) {
    Rig rig;
    rig.session.random.Seed(seed);
    LoadCaller(rig, 1000, 199'999'990, 199'999'990);
    ASSERT_TRUE(RunToEnd([&] { EndSession(rig.session); }).has_value());
    const int32_t experience = rig.session.player.experience.value;
    const int32_t money = rig.session.player.moneyOnHand.value;
    EXPECT_EQ(std::max(experience, money), 200'000'000);
    EXPECT_EQ(std::min(experience, money), 199'999'990);
  }
  // A number beyond single precision's 24 bits gains exactly the reward.
  Rig rig;
  LoadCaller(rig, 1, 16'777'217, 16'777'217);
  ASSERT_TRUE(RunToEnd([&] { EndSession(rig.session); }).has_value());
  const int32_t gained =
      rig.session.player.experience.value + rig.session.player.moneyOnHand.value - 2 * 16'777'217;
  EXPECT_EQ(gained, 2);  // size 3 of a table value of 1: low 2, span 1
}

TEST(EndSession, WithoutARecordNothingIsComputedOrSaved) {
  Rig rig;
  rig.session.player.experience.value = 500;
  rig.StartClock(10, 0);
  const auto over = RunToEnd([&] { EndSession(rig.session); });
  ASSERT_TRUE(over.has_value());
  EXPECT_TRUE(over->sessionEnded);
  EXPECT_EQ(rig.session.player.experience.value, 500);
  EXPECT_FALSE(rig.files.Exists(kPlayers));
  EXPECT_FALSE(rig.session.time.tickArmed);
  EXPECT_TRUE(rig.serial.closed);
}

TEST(EndSession, LocalSessionLeavesTheChannelAlone) {
  Rig rig(Line::kLocal);
  ASSERT_TRUE(RunToEnd([&] { EndSession(rig.session); }).has_value());
  EXPECT_FALSE(rig.serial.closed);
}

// A caller who stops reading while a long text is on its way: the output waits
// for room, and the visit still ends on time with the record saved.
struct StallCase {
  const char* name;
  int32_t minutes, seconds;  // time left
  double readsAgainAfter;    // seconds; negative: never
  double dropsAfter;         // seconds; negative: never
  bool ends;
  double endsAfterMin, endsAfterMax;  // seconds of fake time waited
};

TEST(StalledCaller, TheClockHangUpsAndTheStallLimitStillEndTheVisit) {
  const StallCase cases[] = {
      // Out of time at 0:59 after 6 ticks, the record saved then; the session
      // end's own output (the out-of-time lines) waits out the rest of the
      // stall limit, counted from the first wait for room.
      {"time limit", 1, 5, -1, -1, true, kStallSeconds, kStallSeconds + 1},
      {"stall limit", 30, 0, -1, -1, true, kStallSeconds, kStallSeconds + 1},
      {"carrier drops", 30, 0, -1, 5, true, 5, 6},
      {"reads again", 30, 0, 50, -1, false, 50, 51},
  };
  const std::string text(kSendBacklog + 36 * 1024, 'x');  // more than a send may leave queued
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    LoadCaller(rig, 1000, 500, 700);
    rig.StartClock(c.minutes, c.seconds);
    const double start = rig.clock.Monotonic();
    rig.serial.readsAgainAt = c.readsAgainAfter < 0 ? 1e18 : start + c.readsAgainAfter;
    if (c.dropsAfter >= 0) rig.serial.DropCarrierAt(start + c.dropsAfter);
    const auto over = RunToEnd([&] {
      ColourOut(rig.session, text);
      ColourOut(rig.session, "after\r\n");
    });
    const double waited = rig.clock.Monotonic() - start;
    EXPECT_GE(waited, c.endsAfterMin);
    EXPECT_LE(waited, c.endsAfterMax);
    ASSERT_EQ(over.has_value(), c.ends);
    if (!c.ends) {
      EXPECT_EQ(rig.serial.sent, text + "after\r\n");
      continue;
    }
    EXPECT_TRUE(over->sessionEnded);
    EXPECT_EQ(rig.files.Get(kPlayers)[hostdata::kMarker.offset + hostdata::kInProgramAt], ' ');
    EXPECT_NE(SavedNumber(rig, hostdata::kExperience) + SavedNumber(rig, hostdata::kMoney), 1200);
    EXPECT_TRUE(rig.serial.closed);
    EXPECT_EQ(rig.serial.sent, "");
    if (c.minutes == 1) {
      EXPECT_EQ(rig.files.Get(hostdata::TimeLeftFileName(0)), " 0 \r\n 59 \r\n");
    }
  }
}

TEST(StalledCaller, APromptSendsWhatIsQueuedBeforeItWaits) {
  Rig rig;
  const double start = rig.clock.Monotonic();
  rig.serial.readsAgainAt = start + 3;  // queued until then
  rig.serial.ReceiveAt(start + 10, "B\r");
  ColourOut(rig.session, "Name? ");
  EXPECT_EQ(rig.serial.queued, "Name? ");
  EXPECT_EQ(ReadCallerLine(rig.session, 10), "B");
  EXPECT_EQ(rig.serial.sent,
            "Name? \xde\x08"
            "B\xde\x08\x20\x08");
}

TEST(EndProgram, EndsWithoutTheSessionEnd) {
  Rig rig;
  LoadCaller(rig, 1000, 500, 700);
  const std::string before = rig.files.Get(kPlayers);
  rig.StartClock(10, 0);
  const auto over = RunToEnd([&] { EndProgram(rig.session); });
  ASSERT_TRUE(over.has_value());
  EXPECT_FALSE(over->sessionEnded);
  EXPECT_EQ(rig.files.Get(kPlayers), before);
  EXPECT_FALSE(rig.session.time.tickArmed);
  EXPECT_FALSE(rig.serial.closed);
}

}  // namespace
}  // namespace quarn::door
