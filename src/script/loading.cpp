#include "script/loading.h"

#include <algorithm>
#include <string>

#include "platform/dospath.h"
#include "script/runner.h"
#include "script/scripterror.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr int16_t kScriptMissing = 8;
constexpr int16_t kNothingLoaded = 9;

void LoadCommand(DoorSession& session) {
  RunnerState& runner = session.runner;
  // Upper case, as the match line has it; names are matched without regard to case.
  const std::string name(Mid(runner.matchLine, 7, kLoadNameLength));
  if (!StaysInHome(name)) ReportScriptError(session, kScriptMissing);
  runner.savedLine = runner.lineCounter;
  InitFile(session, name);
  runner.callerScript = runner.currentScript;
  runner.currentScript = name;
  runner.savedReturnLine = runner.returnLine;
  runner.savedLoopLine = runner.loopLine;
  runner.returnLine = -1;
  runner.loopLine = -1;
}

void UnloadCommand(DoorSession& session) {
  RunnerState& runner = session.runner;
  if (runner.callerScript.empty()) ReportScriptError(session, kNothingLoaded);
  InitFile(session, runner.callerScript);
  runner.currentScript = std::move(runner.callerScript);
  runner.callerScript.clear();
  GoToLine(session, runner.savedLine);
  runner.returnLine = runner.savedReturnLine;
  runner.loopLine = runner.savedLoopLine;
}

void NeedsCommand(DoorSession& session) {
  const int16_t needed = LeadingInt16(Mid(session.runner.matchLine, 8, 10));
  if (needed <= session.engineLevel) session.runner.skipMarker = "/ENDNEED";
}

constexpr FamilyRow kLoadingCommands[] = {
    {"/LOAD:", LoadCommand},
    {"/UNLOAD", UnloadCommand},
    {"/NEEDS:", NeedsCommand},
};

}  // namespace

bool StaysInHome(std::string_view name) {
  const platform::DosPath path = platform::ParseDosPath(name);
  return !path.absolute &&
         std::find(path.parts.begin(), path.parts.end(), "..") == path.parts.end();
}

std::span<const FamilyRow> LoadingCommands() { return kLoadingCommands; }

void LoadingCommand(DoorSession& session) { RunFamily(session, kLoadingCommands); }

}  // namespace quarn::script
