// The script runner: reads the current script a line at a time, expands its
// macros, checks it, passes it over while a skip marker is set, and then runs it
// through the command table or shows it as text. Also the opening of scripts
// (InitFile, CanOpenFile) and the return to a line (GoToLine).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

enum Dialect : int16_t { kHostDialect = 1, kLordDialect = 2 };

inline constexpr int kMaxLineLength = 254;

struct RunnerState {
  std::string currentScript = "igmlist.txt";
  std::unique_ptr<platform::TextReader> openScript;
  int16_t lineCounter = 0;
  std::string skipMarker;
  int32_t returnLine = -1;
  int32_t loopLine = -1;
  int16_t scriptDialect = kHostDialect;
  int16_t elevatorMode = 1;
  std::string currentLine;
  std::string matchLine;
  // The single call frame of /LOAD:.
  std::string callerScript;
  int32_t savedLine = 0;
  int32_t savedReturnLine = -1;
  int32_t savedLoopLine = -1;
};

// 1 when the file can be opened for reading, 0 otherwise; never reports.
bool CanOpenFile(DoorSession& session, const std::string& path);
// Makes HomeDirectory + name the open script after validating its header in
// ScriptDialect (script errors 8, 6, 27); LineCounter becomes 2.
void InitFile(DoorSession& session, const std::string& name);
// The header's error in the dialect: kBadHostScript or kBadLordScript unless
// it begins with the dialect's prefix (case ignored) and has at least 21
// characters; kNone when valid.
ScriptError HeaderError(std::string_view header, int16_t dialect);
// Reads the header line of a freshly opened script: kBadHostScript when the
// script is empty or nothing follows the header, else HeaderError.
ScriptError ReadHeader(platform::TextReader& script, int16_t dialect);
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
