// Script loading: /LOAD: hands control to another script file and /UNLOAD
// brings it back to the line after the /LOAD:, a single-level call between
// files (one call frame in the runner state, no stack). /NEEDS: ... /ENDNEED
// shows its lines only when a script asks for a newer engine than this one.
#pragma once

#include <string>
#include <string_view>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// The longest script name /LOAD: takes (a DOS 8.3 name).
inline constexpr size_t kLoadNameLength = 12;

// True when the name stays inside the home directory: not absolute, no drive
// prefix, no ".." component. Text a caller typed can reach /LOAD: through a
// macro, so any other name is a script that cannot be opened.
bool StaysInHome(std::string_view name);

// The end word of a /NEEDS: block.
inline constexpr std::string_view kEndNeed = "/ENDNEED";

// One command per word. /LOAD: raises its number check, then InitFile's own
// errors (kScriptMissing, kBadHostScript, kBadLordScript) for a script that is
// missing or wrongly headed; /UNLOAD with nothing loaded raises kNothingLoaded.
// A /NEEDS: number outside 16 bits is a Fault.
void LoadCommand(DoorSession& session);
void UnloadCommand(DoorSession& session);
void NeedsCommand(DoorSession& session);

// The engine level a /NEEDS: line asks for: 10 characters from position 8
// (Fault outside 16 bits).
int16_t NeededEngineLevel(std::string_view matchLine);
// The script name of a /LOAD: line: 12 characters from position 7.
std::string LoadedScriptName(std::string_view matchLine);
// The check of /LOAD:: kScriptMissing for a name that leaves the home directory.
ScriptError LoadCheck(std::string_view matchLine);

}  // namespace quarn::script
