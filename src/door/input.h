// Reading what the caller types: the one routine for every prompt.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// What the reader remembers between prompts of one visit.
struct InputState {
  // The last byte taken from the caller's channel (-1: none yet): an LF or NUL
  // right after a CR is the rest of that Enter, even when it arrives later.
  int lastChannelByte = -1;
};

// Reads a line of at most maxLength characters, with the block cursor, echo to
// both sides, backspace and Enter; ends the session on an idle time-out (120 to
// 300 seconds), a lost carrier or the time limit. Prints no line end.
std::string ReadCallerLine(DoorSession& session, int16_t maxLength);

}  // namespace quarn::door
