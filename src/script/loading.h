// Script loading: /LOAD: hands control to another script file and /UNLOAD
// brings it back to the line after the /LOAD:, a single-level call between
// files (one call frame in the runner state, no stack). /NEEDS: ... /ENDNEED
// shows its lines only when a script asks for a newer engine than this one.
#pragma once

#include <span>
#include <string_view>

#include "script/families.h"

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

// /LOAD:, /UNLOAD, /NEEDS:, one row each.
std::span<const FamilyRow> LoadingCommands();
// Runs the line through LoadingCommands(). Script errors: 8 for a /LOAD: name
// that leaves the home directory, InitFile's own (8, 6, 27) for a script that
// is missing or wrongly headed, 9 for /UNLOAD with nothing loaded. A /NEEDS:
// number outside 16 bits is a Fault.
void LoadingCommand(DoorSession& session);

}  // namespace quarn::script
