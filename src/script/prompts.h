// Prompt and screen commands: /CLEAR, /PAUSE, /PAUSE:, /ANYQUIT, /ANYQUIT:. The
// waiting commands show a one-line prompt, read Enter (or Q) and erase the line.
#pragma once

#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// 79 backspaces, 78 blanks, 79 backspaces: blanks the prompt line and leaves
// the cursor at its start.
std::string EraseLineSequence();

// "`7`h`(" then ClearScreen.
void ClearCommand(DoorSession& session);
// The prompt (text after "/PAUSE:" or the standard one), Enter, erase.
void PauseCommand(DoorSession& session);
// As /PAUSE; an answer of Q goes to the floor menu in the elevator script and
// ends the session in an IGM's script (it then does not return).
void AnyQuitCommand(DoorSession& session);

}  // namespace quarn::script
