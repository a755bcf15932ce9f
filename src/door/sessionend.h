// The end of every visit that got past start-up.
#pragma once

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// The trip reward (when a record is loaded), the in-program marker cleared, the
// record saved, the clock off, what is queued for the caller sent (never waiting
// longer than kStallSeconds for room) and the channel released; then the program ends by
// throwing SessionOver. A fault while saving propagates to the handler in force.
[[noreturn]] void EndSession(DoorSession& session);
// Ends the program without the session end (start-up failures before a record
// is loaded): throws SessionOver.
[[noreturn]] void EndProgram(DoorSession& session);

}  // namespace quarn::door
