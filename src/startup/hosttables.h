// The host game's fixed tables of names and per-level amounts in the host tables file: 170
// comma-separated items in fourteen tables, read whole and in order at start-up.
#pragma once

#include <cstdint>

namespace quarn {
struct DoorSession;
}

namespace quarn::startup {

inline constexpr int kHostTableItems = 170;

// Reads the host tables file from the host data directory into session.tables. Throws
// Fault when the file is missing, ends before its 170th item, or holds a number
// item that is not a 32-bit integer.
void ReadHostTables(DoorSession& session);

}  // namespace quarn::startup
