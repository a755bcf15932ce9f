// The floor menu ("elevator"): the caller picks an installed IGM by floor
// number; its control file names the dialect and the first script, which the
// runner then runs. Also the information screens and the trips-per-day limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/state.h"
#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Prompts until an option leaves the menu. Returns to the runner's loop after
// "?", "I" (the open script repositioned at LoopLine) or a chosen floor (the
// IGM's first script open, ElevatorMode off, the trip counted and saved); ends the
// session on "X" and on every failure. A missing information screen is a Fault.
void FloorMenu(DoorSession& session);

// The control-file name for entry n (1-based): the first try with ".ZOR", then
// ".LOR", each only when the entry has no dot, upper-cased; script error 14
// when neither can be opened or the entry leaves the home directory.
std::string FindControlFile(DoorSession& session, int n);
// The same name, or "" where FindControlFile reports the script error.
std::string ControlFileFor(DoorSession& session, int n);
// The names FindControlFile tries for a floor-list entry, in order.
std::vector<std::string> ControlFileNames(std::string_view entry);

// The dialect a control file's name gives: LORD when it holds ".LOR" (case
// ignored), else the host game's.
Dialect ControlFileDialect(std::string_view name);
// kBadControlFile unless the control file's first line agrees with the dialect:
// its first 18 characters, upper-cased, are "ZORVANE IGM SCRIPT" (host) or
// exactly "LORD IGM SCRIPT" (LORD); kNone otherwise.
ScriptError ControlHeaderError(std::string_view header, Dialect dialect);

// The invalid-control-file report (script error 14): screen cleared, the help
// lines with their two literal samples, Enter, session end.
[[noreturn]] void ReportControlFileError(DoorSession& session);

}  // namespace quarn::script
