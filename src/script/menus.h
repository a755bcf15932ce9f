// The commands through which a script asks the caller and branches on chance:
// /CHOICE: (a numbered menu; the pick jumps to /nCHOICE), /INPUT: (a line of
// text into STRING1), /RANDOM: (a jump to /nRANDOM) and /WAIT: (a pause). A "?"
// answer goes back to the last /LABEL so that the menu is shown again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Shows the keys 1..n and "?" in the prompt frame and reads answers until one
// begins with a digit 1..n (returned) or "?" (-1). Other answers are told off
// and asked again; Enter alone waits for another line without a new prompt.
int16_t AskMenuChoice(DoorSession& session, int16_t n);
// Shows the prompt in the frame and reads until the caller's answer is not
// empty; returns it.
std::string AskText(DoorSession& session, std::string_view prompt);
// Sleeps until the time of day differs from the start by the seconds, with the
// clock tick held; ends early at midnight and when a hang-up arrived. Never spins.
void WaitSeconds(DoorSession& session, double seconds);

// The words after the section number: a pick of n jumps to "/" n "CHOICE",
// a draw of n to "/" n "RANDOM".
inline constexpr std::string_view kChoiceSection = "CHOICE";
inline constexpr std::string_view kRandomSection = "RANDOM";

// One command per word. /CHOICE: and /INPUT: before any /LABEL raise
// kChoiceBeforeLabel and kInputBeforeLabel; /WAIT: raises its number check.
void RandomCommand(DoorSession& session);
void ChoiceCommand(DoorSession& session);
void InputCommand(DoorSession& session);
void WaitCommand(DoorSession& session);

// The number check of /WAIT:: the seconds at position 7 are 1..20 (kBadWait).
ScriptError WaitCheck(std::string_view matchLine);

}  // namespace quarn::script
