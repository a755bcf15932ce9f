// What an award and the trip reward are made of: the award roll whose size
// scales with the caller's level (the per-run award state is in state.h).
#pragma once

#include <cstdint>

namespace quarn {
struct DoorSession;
}

namespace quarn::hostdata {

// low := round(base * lowShare), high := base; the amount is low plus the
// integer part of |high - low| times a fresh random number, carried in single
// precision as the host game does.
float AwardRoll(DoorSession& session, int32_t base, float lowShare);

}  // namespace quarn::hostdata
