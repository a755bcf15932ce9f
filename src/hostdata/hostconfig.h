// The host game's node configuration (six 80-byte records) and the name list,
// the translation of the caller's board name into the player name.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::hostdata {

// Reads records 1-6 of the node's host configuration in the current directory.
// Sets StepName "EL.CFG:" first and the "DATA directory ..." text after.
void ReadHostConfig(DoorSession& session);
// The player name for the board name (first matching line wins), or "" when no
// line matches. A line without "~" before the match throws Fault (the caller's
// try/catch stands for the name-lookup handler).
std::string LookUpPlayerName(DoorSession& session, const std::string& boardName);

}  // namespace quarn::hostdata
