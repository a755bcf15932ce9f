// The door's own two files in HomeDirectory: QuarnIgm.Cfg (trips per day) and
// IGMLIST.DAT (the installed IGMs, one control-file name per floor).
#pragma once

#include <cstdint>

namespace quarn {
struct DoorSession;
}

namespace quarn::startup {

inline constexpr int kMaxIgms = 400;
inline constexpr int kIgmNameWidth = 15;

// Reads QuarnIgm.Cfg; a missing or short file is replaced by the defaults
// (TripsPerDay 3). A default file that cannot be written throws Fault.
void ReadSettings(DoorSession& session);
// Reads IGMLIST.DAT (at most 400 entries). Throws Fault when missing.
void ReadIgmList(DoorSession& session);

}  // namespace quarn::startup
