// The script runner: reads the current script a line at a time, expands its
// macros, checks it, passes it over while a skip marker is set, and then runs it
// through the command table or shows it as text. Also the opening of scripts
// (InitFile, CanOpenFile) and the return to a line (GoToLine).
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

inline constexpr int kMaxLineLength = 254;

// 1 when the file can be opened for reading, 0 otherwise; never reports.
bool CanOpenFile(DoorSession& session, const std::string& path);
// Makes HomeDirectory + name the open script after validating its header in
// ScriptDialect (script errors 8, 6, 27); LineCounter becomes 2.
void InitFile(DoorSession& session, const std::string& name);
// Reopens CurrentScript and reads up to line T (Fault when it cannot reopen).
void GoToLine(DoorSession& session, int32_t target);
// The runner's loop; never returns (it ends through the session end).
[[noreturn]] void RunScript(DoorSession& session);
// Shows a text line (the text path: comments, the trailing backtick rule).
void TextPath(DoorSession& session);

}  // namespace quarn::script
