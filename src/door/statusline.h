// The status line on row 25 of the local screen and the caller's time limit:
// the time-left file, the once-a-second ClockTick, and running out of time.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// Reads minutes and seconds from the time-left file. Throws Fault when missing.
void LoadTime(DoorSession& session);
// Creates or replaces the time-left file: " m " CR LF " s " CR LF.
void SaveTime(DoorSession& session);
// The minutes, a colon and two-digit seconds: "12:05", "0:59".
std::string ClockText(int32_t minutes, int32_t seconds);
// Draws row 25 when the status line is enabled, then homes the cursor on both
// sides (PlaceCursor) and sets the console colours to 7 on 0.
void DrawStatusLine(DoorSession& session);

// Arms the tick, held; the first tick falls due one second from now.
void ArmClock(DoorSession& session);
// Releases a held tick; a tick that fell due meanwhile runs at once.
void ReleaseClock(DoorSession& session);
// Holds the tick (a /WAIT:); ReleaseClock lets it run again.
void HoldClock(DoorSession& session);
// Switches the tick off for good.
void StopClock(DoorSession& session);
// The event poll of the main flow: runs ClockTick when one is due and the tick
// is neither held nor running. May end the session (out of time).
void PollEvents(DoorSession& session);
// Whether PollEvents may act now (a tick due, or nearly): what it may look at
// must be up to date first.
bool TickMayRun(DoorSession& session);
// Seconds until the next tick falls due (for waits), or a large value when the
// tick is off or held.
double SecondsToNextTick(DoorSession& session);
// One tick: counts down, redraws the clock at row 25 column 55, shows the local
// screen and pushes queued output to the caller, and runs OutOfTime when fewer
// than one whole minute is left.
void ClockTick(DoorSession& session);
// The out-of-time messages, SaveTime, EndSession. Does not return.
[[noreturn]] void OutOfTime(DoorSession& session);

}  // namespace quarn::door
