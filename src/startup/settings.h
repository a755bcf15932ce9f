// The door's own two files in HomeDirectory: QuarnIgm.Cfg (trips per day) and
// IGMLIST.DAT (the installed IGMs, one control-file name per floor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn {
struct DoorSession;
}

namespace quarn::startup {

inline constexpr int kMaxIgms = 400;
inline constexpr int kIgmNameWidth = 15;

struct Settings {
  int16_t tripsPerDay = 3;
  std::string tripsPerDayText = "3";  // line 3 exactly as written
  // Entry n (1-based) at index n - 1: the first 15 characters of line n,
  // padded with blanks.
  std::vector<std::string> installedIgmList;
};

// Reads QuarnIgm.Cfg; a missing or short file is replaced by the defaults
// (TripsPerDay 3). A default file that cannot be written throws Fault.
void ReadSettings(DoorSession& session);
// Reads IGMLIST.DAT (at most 400 entries). Throws Fault when missing.
void ReadIgmList(DoorSession& session);

}  // namespace quarn::startup
