// Pipe macros: "|" and one character, replaced by a value of the caller, the
// session or the script variables before the runner looks at a line.
#pragma once

#include <string>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// The line with every "|" pair replaced by its macro's value (pairs without a
// macro, and a trailing "|", vanish). One pass; values are not scanned again.
std::string ExpandPipeMacros(DoorSession& session, std::string_view line);
// The value of one macro character (either case); "" when it has none.
std::string MacroValue(DoorSession& session, char macro);
// The 12-hour time for macro Z from "hh:mm:ss": "0:05 AM", "12:15 PM".
std::string TwelveHourTime(std::string_view timeText);

}  // namespace quarn::script
