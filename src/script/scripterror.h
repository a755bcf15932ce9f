// The numbered script error report: what rule a script broke, where, and the
// wait for Enter before the session ends. The errors and their texts are
// session/scripterrors.h.
#pragma once

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Prints the report for the error (after whatever is on the screen;
// kBadControlFile gives the invalid-control-file report), waits for Enter and
// ends the session.
[[noreturn]] void ReportScriptError(DoorSession& session, ScriptError error);

}  // namespace quarn::script
