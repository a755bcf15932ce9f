// The host game's fixed tables of names and per-level amounts in Stuff.Dat: 170
// comma-separated items in fourteen tables, read whole and in order at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::startup {

inline constexpr int kHostTableItems = 170;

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

// Reads Stuff.Dat from the host data directory into session.tables. Throws
// Fault when the file is missing, ends before its 170th item, or holds a number
// item that is not a 32-bit integer.
void ReadHostTables(DoorSession& session);

}  // namespace quarn::startup
