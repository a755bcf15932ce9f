#include "cli/tryvisit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "script/state.h"
#include "support/rig.h"

namespace quarn::cli {
namespace {

using support::Line;
using support::Rig;
using support::Script;

// Random colours, a wait, a question and the time: what a replay must give
// again from the recording alone.
const std::string kShop = Script({"`&A `&die `&rolls `&at |Z.", "/WAIT:3", "/LABEL",
                                  "/INPUT:Your name", "`7Welcome, |N.", "/PAUSE", "`7Bye."});

// Runs the shop on a local rig whose services the visit wraps; the session
// seeds its generator from the wrapped clock, as start-up does.
void RunShop(Rig& rig, TryVisit& visit) {
  rig.Put("TEST.IGM", kShop);
  rig.session.platform.keyboard = &visit.Keyboard();
  rig.session.platform.clock = &visit.Clock();
  rig.session.platform.serial = &visit.Serial();
  rig.session.random.Seed(-visit.Clock().TimeOfDay());
  rig.session.runner->elevatorMode = false;
  visit.Watch([&rig] { return ScriptPlace(rig.session); });
  rig.RunScript();
}

TEST(TryVisit, ARecordedLocalVisitReplaysTheSameStreamWithoutWaiting) {
  Rig played(Line::kLocal);
  played.keyboard.TypeAt(played.clock.Monotonic() + 5, "Mo\r\r");
  TryVisit recording(TryMode::kRecord, &played.keyboard, played.clock, played.serial);
  RunShop(played, recording);
  // A local session sends nothing, but the stream is what a caller gets.
  EXPECT_EQ(played.serial.sent, "");
  EXPECT_NE(recording.Remote().find("Welcome, Mo."), std::string::npos) << recording.Remote();
  EXPECT_GE(played.clock.waited, 3);

  const ParsedRecording parsed = ParseRecording(WriteRecording(recording.Recorded("shop")));
  ASSERT_TRUE(parsed.recording) << parsed.error;
  Rig replayed(Line::kLocal);
  replayed.clock.Advance(7200);  // another time: only the recorded one counts
  TryVisit replay(TryMode::kReplay, nullptr, replayed.clock, replayed.serial, &*parsed.recording);
  RunShop(replayed, replay);
  EXPECT_EQ(replay.Remote(), recording.Remote());
  EXPECT_EQ(replayed.clock.waited, 0);
  // Each part of the stream knows the script line that sent it.
  ASSERT_FALSE(replay.Places().empty());
  EXPECT_EQ(replay.Places().front().where, "TEST.IGM:2");
}

TEST(TryVisit, AKeyboardAtItsEndIsAHangUpAtThePrompt) {
  class Spent : public platform::Keyboard {
   public:
    std::string ReadKey() override { return ""; }
    int PollFd() const override { return -1; }
    bool Ended() const override { return true; }
  } spent;
  Rig rig(Line::kLocal);
  TryVisit visit(TryMode::kPlay, &spent, rig.clock, rig.serial);
  EXPECT_FALSE(visit.Serial().CarrierLost());
  EXPECT_EQ(visit.Keyboard().ReadKey(), "");
  EXPECT_TRUE(visit.Serial().CarrierLost());
}

}  // namespace
}  // namespace quarn::cli
