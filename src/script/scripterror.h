// The numbered script error report: what rule a script broke, where, and the
// wait for Enter before the session ends. The errors and their texts are
// session/scripterrors.h.
#pragma once

#include <string>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Prints the report for the error (after whatever is on the screen;
// kBadControlFile gives the invalid-control-file report), waits for Enter and
// ends the session.
// The visit log names the running script and its line.
[[noreturn]] void ReportScriptError(DoorSession& session, ScriptError error);
// The same, but the log names `file` and its line `fileLine` as the place:
// for a fault in a file read outside the running script (a control file).
[[noreturn]] void ReportScriptErrorIn(DoorSession& session, ScriptError error,
                                      const std::string& file, int fileLine);

}  // namespace quarn::script
