// The script runner: reads the current script a line at a time, expands its
// macros, checks it, passes it over while a skip marker is set, and then runs it
// through the command table or shows it as text. Also the opening of scripts
// (InitFile, CanOpenFile) and the return to a line (GoToLine).
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "script/state.h"
#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

inline constexpr int kMaxLineLength = 254;

// 1 when the file can be opened for reading, 0 otherwise; never reports.
bool CanOpenFile(DoorSession& session, const std::string& path);
// Makes HomeDirectory + name the open script after validating its header in
// ScriptDialect (script errors 8, 6, 27; 8 too for a name that leaves the home
// directory, see StaysInHome); LineCounter becomes 2.
void InitFile(DoorSession& session, const std::string& name);
// The header's error in the dialect: kBadHostScript or kBadLordScript unless
// it begins with the dialect's prefix (case ignored) and has at least 21
// characters; kNone when valid.
ScriptError HeaderError(std::string_view header, Dialect dialect);
// Reads the header line of a freshly opened script: kBadHostScript when the
// script is empty or nothing follows the header, else HeaderError.
ScriptError ReadHeader(platform::TextReader& script, Dialect dialect);
// The test every line passes after its macros are expanded, passed over or
// not: kLineTooLong above 254 characters, then kTabInLine; kNone otherwise.
ScriptError LineError(std::string_view line);
// Reopens CurrentScript and reads up to line T (Fault when it cannot reopen).
void GoToLine(DoorSession& session, int32_t target);
// The runner's loop; never returns (it ends through the session end).
[[noreturn]] void RunScript(DoorSession& session);
// Shows a text line (the text path: comments, the trailing backtick rule).
void TextPath(DoorSession& session);

}  // namespace quarn::script
