// The numbered script error report: what rule a script broke, where, and the
// wait for Enter before the session ends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// The message lines of a code (without line breaks); empty for unknown codes
// and for 14, whose report is the floor menu's own.
std::span<const std::string_view> ScriptErrorLines(int16_t code);
// Prints the report for the code (after whatever is on the screen; 14 gives
// the invalid-control-file report), waits for Enter and ends the session.
[[noreturn]] void ReportScriptError(DoorSession& session, int16_t code);

}  // namespace quarn::script
