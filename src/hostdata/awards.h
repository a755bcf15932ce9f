// What an award and the trip reward are made of: the per-run award state and
// the award roll whose size scales with the caller's level.
#pragma once

#include <array>
#include <cstdint>

namespace quarn {
struct DoorSession;
}

namespace quarn::hostdata {

// Alive for one run only; nothing here reaches PLAYERS.DAT.
struct AwardState {
  int16_t awardGiven = 0;
  int32_t lastAward = 0;
  std::array<int16_t, 19> itemFlags{};
  int16_t horseFlag = 0;
  int16_t gems = 0;
  int16_t charm = 0;
};

// low := round(base * lowShare), high := base; the amount is low plus the
// integer part of |high - low| times a fresh random number, carried in single
// precision as the host game does.
float AwardRoll(DoorSession& session, int32_t base, float lowShare);

}  // namespace quarn::hostdata
