// Reading what the caller types: the one routine for every prompt.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// Reads a line of at most maxLength characters, with the block cursor, echo to
// both sides, backspace and Enter; ends the session on an idle time-out (120 to
// 300 seconds), a lost carrier or the time limit. Prints no line end.
std::string ReadCallerLine(DoorSession& session, int16_t maxLength);

}  // namespace quarn::door
