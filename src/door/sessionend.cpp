#include "door/sessionend.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "door/seriallink.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "hostdata/awards.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/leadingnumber.h"

namespace quarn::door {
namespace {

constexpr int kExperienceTable = 11;
constexpr int kMoneyTable = 10;
constexpr int kRewardSize = 3;
constexpr float kRewardLowShare = 0.75f;
constexpr double kRewardCap = 200'000'000;

// The trip reward: a size-3 award roll added to experience or money.
void GrantTripReward(DoorSession& session) {
  hostdata::PlayerRecord& player = session.player;
  const int k = session.random.Pick(2, 1);
  const int64_t product =
      int64_t{kRewardSize} *
      session.tables.LevelValue(k == 1 ? kExperienceTable : kMoneyTable, player.level);
  const auto base = static_cast<int32_t>(std::clamp<int64_t>(
      product, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  const float amount = hostdata::AwardRoll(session, base, kRewardLowShare);
  hostdata::NumberField<int32_t>& field = k == 1 ? player.experience : player.moneyOnHand;
  // Added in double, which holds every 32-bit value and every float exactly, so
  // no digit of the caller's number is lost on the way.
  const double sum = std::clamp(static_cast<double>(field.value) + amount, 0.0, kRewardCap);
  field.Set(RoundToInt32(sum));
}

}  // namespace

void EndSession(DoorSession& session) {
  // A visit can end between the marking of the record and the reading of its
  // numbers (a hang-up at start-up's screen clear): the reward must be added to
  // the caller's own money and experience, not to zero.
  if (session.player.recordLoaded && !session.player.numbersDerived) {
    hostdata::DerivePlayerNumbers(session);
  }
  if (session.player.recordLoaded) GrantTripReward(session);
  hostdata::ClearInProgram(session);
  if (session.player.recordLoaded) NoteSave(session, hostdata::SavePlayerRecord(session));
  StopClock(session);
  CloseChannel(session);
  session.platform.console->Refresh();
  LogVisit(session);
  throw SessionOver{true};
}

void EndProgram(DoorSession& session) {
  StopClock(session);
  session.platform.console->Refresh();
  LogVisit(session);
  throw SessionOver{false};
}

}  // namespace quarn::door
