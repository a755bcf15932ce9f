/*
 * Moves the runner between a script and the one it loads. /LOAD: checks the name, opens the file
 * and then fills the single call frame; /UNLOAD reopens the caller and empties the frame. An empty
 * callerScript means that nothing is loaded.
 */
#include "script/loading.h"

#include <algorithm>
#include <string>

#include "platform/dospath.h"
#include "script/runner.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr size_t kLoadNameAt = 7;

}  // namespace

void LoadCommand(DoorSession& session) {
  RunnerState& runner = *session.runner;
  // Upper case, as the match line has it; names are matched without regard to case.
  const ScriptError error = LoadCheck(runner.matchLine);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
  const std::string name = LoadedScriptName(runner.matchLine);
  // Taken before InitFile, which resets the line counter for the new file.
  runner.savedLine = runner.lineCounter;
  // Opened before the names change, so a failure is still reported against the script that gave
  // the /LOAD:.
  InitFile(session, name);
  runner.callerScript = runner.currentScript;
  runner.currentScript = name;
  runner.savedReturnLine = runner.returnLine;
  runner.savedLoopLine = runner.loopLine;
  // Without this reset, a /RETURN or /LOOP in the loaded script would jump to a line number of its
  // caller.
  runner.returnLine = -1;
  runner.loopLine = -1;
}

void UnloadCommand(DoorSession& session) {
  RunnerState& runner = *session.runner;
  if (runner.callerScript.empty()) ReportScriptError(session, ScriptError::kNothingLoaded);
  InitFile(session, runner.callerScript);
  runner.currentScript = std::move(runner.callerScript);
  // A moved-from string has an unspecified value, and the next /UNLOAD relies on this one being
  // empty.
  runner.callerScript.clear();
  GoToLine(session, runner.savedLine);
  runner.returnLine = runner.savedReturnLine;
  runner.loopLine = runner.savedLoopLine;
}

void NeedsCommand(DoorSession& session) {
  // At engine level 16, "/NEEDS:16" skips the block and "/NEEDS:17" shows it.
  if (NeededEngineLevel(session.runner->matchLine) <= session.engineLevel)
    session.runner->skipMarker = kEndNeed;
}

int16_t NeededEngineLevel(std::string_view matchLine) {
  return LeadingInt16(Mid(matchLine, 8, 10));
}

ScriptError LoadCheck(std::string_view matchLine) {
  return StaysInHome(LoadedScriptName(matchLine)) ? ScriptError::kNone
                                                  : ScriptError::kScriptMissing;
}

std::string LoadedScriptName(std::string_view matchLine) {
  return std::string(Mid(matchLine, kLoadNameAt, kLoadNameLength));
}

bool StaysInHome(std::string_view name) {
  const platform::DosPath path = platform::ParseDosPath(name);
  // Compares whole components: "A..B.IGM" passes, while "SUB\..\X" is refused although it would
  // end up inside.
  return !path.absolute &&
         std::find(path.parts.begin(), path.parts.end(), "..") == path.parts.end();
}

}  // namespace quarn::script
