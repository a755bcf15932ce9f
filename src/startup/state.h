// Start-up's state of one visit, held in DoorSession: the door's own settings
// and the host game's tables. State only: the routines are in settings.h and
// hosttables.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn::startup {

// QuarnIgm.Cfg and IGMLIST.DAT as read.
struct Settings {
  int16_t tripsPerDay = 3;
  std::string tripsPerDayText = "3";  // line 3 exactly as written
  // Entry n (1-based) at index n - 1: the first 15 characters of line n,
  // padded with blanks.
  std::vector<std::string> installedIgmList;
};

// Stuff.Dat's fourteen tables.
struct HostTables {
  // Tables 1-4: names, index 0..12 (names[1] is table 1).
  std::array<std::array<std::string, 13>, 5> names{};
  // Tables 5-13: numbers, index 1..12 (tables 12 has 11); numbers[6] is table 6.
  std::array<std::array<int32_t, 13>, 14> numbers{};
  // Table 14: names, index 1..11.
  std::array<std::string, 12> table14{};

  // The value of a per-level table (6, 10 or 11) for the level, held to 1..12
  // (a level above 12 uses level 12's value).
  int32_t LevelValue(int table, int level) const {
    const int index = level < 1 ? 1 : (level > 12 ? 12 : level);
    return numbers[table][index];
  }
};

}  // namespace quarn::startup
