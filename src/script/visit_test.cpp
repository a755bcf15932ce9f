// Whole visits through start-up on a real installation in a temporary folder:
// the elevator script, the floor menu and an IGM's first script together.
#include <gtest/gtest.h>

#include <string>

#include "hostdata/playerrecord.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::InstallationFolder;
using support::Rig;

// Absolute offsets in the caller's PLAYERS.DAT record.
constexpr size_t kTripsAt = hostdata::kExtension.offset + hostdata::kTripsUsedAt;
constexpr size_t kMarkerAt = hostdata::kMarker.offset + hostdata::kInProgramAt;

// The search resumes one byte after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, std::string_view piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The keys are queued before the visit starts, and the player record is read back after it ends.
// The text must reach both the local screen and the serial line. The trip count reads "2 " here
// but "1 " in the next test, whose keys do not include floor 2.
TEST(Visit, LordFloorRunsToItsEnd) {
  Rig h(support::kOnDisk);
  h.folder->MakeRemote();
  h.keyboard.Type("2\r");
  ASSERT_TRUE(h.RunVisit().sessionEnded);
  const std::string screen = h.ScreenText();
  EXPECT_NE(screen.find("Inside the Lord IGM."), std::string::npos) << screen;
  EXPECT_NE(screen.find("--- Script completed."), std::string::npos) << screen;
  EXPECT_NE(h.serial.sent.find("Inside the Lord IGM."), std::string::npos);
  const std::string record = h.folder->CallerRecord();
  EXPECT_EQ(record.substr(kTripsAt, 2), "2 ");
  EXPECT_EQ(record[kMarkerAt], ' ');
}

// The keys are taken in order, so one prompt more or less in the script shifts the rest to the
// wrong questions. The counts use the sent bytes, which keep earlier screens.
TEST(Visit, ElevatorAgainAfterQuestionMarkAndScreens) {
  Rig h(support::kOnDisk);
  h.folder->MakeRemote();
  h.keyboard.Type("?\rI\r\r\r\rX\r\r");
  ASSERT_TRUE(h.RunVisit().sessionEnded);
  const std::string& sent = h.serial.sent;
  EXPECT_EQ(Count(sent, "Welcome to the test elevator."), 3u);
  for (const char* n : {"1", "2", "4"}) {
    EXPECT_EQ(Count(sent, std::string("Information screen ") + n), 1u) << n;
  }
  EXPECT_EQ(Count(sent, "You decide to return to the elevator..."), 1u);
  EXPECT_EQ(h.folder->CallerRecord().substr(kTripsAt, 2), "1 ");
}

}  // namespace
}  // namespace quarn::script
