/*
 * Reports a script error to the caller and ends the session. The place goes to the visit log
 * first, then the error's lines, the running script and the offending line go to the screen, and
 * Enter is awaited.
 */
#include "script/scripterror.h"

#include <string>

#include "door/colourout.h"
#include "door/input.h"
#include "door/sessionend.h"
#include "door/visitlog.h"
#include "script/floormenu.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {

void ReportScriptError(DoorSession& session, ScriptError error) {
  ReportScriptErrorIn(session, error, session.runner->currentScript,
                      session.runner->lineCounter - 1);
}

// file and fileLine reach only the log; the screen names the running script. EndSession must come
// last, as this function may not return.
void ReportScriptErrorIn(DoorSession& session, ScriptError error, const std::string& file,
                         int fileLine) {
  door::NoteVisitEnd(session, door::VisitEnd::kScriptError,
                     "code=" + NumberText(static_cast<int16_t>(error)) + " script=" +
                         door::QuotedValue(file) + " line=" + std::to_string(fileLine));
  if (error == ScriptError::kBadControlFile) ReportControlFileError(session);
  for (std::string_view line : ScriptErrorLines(error)) {
    door::ColourOut(session, std::string(line) + kLineBreak);
  }
  const RunnerState& runner = *session.runner;
  door::ColourOut(session, "`3Script file: " + runner.currentScript + " -- Approximate Line #" +
                               NumberText(runner.lineCounter - 1) + kLineBreak);
  door::ColourOut(session,
                  "`3Offending Statement: " + runner.currentLine + kLineBreak + kLineBreak);
  door::ColourOut(session, "`7 [Enter]: ");
  door::ReadCallerLine(session, 1);
  door::EndSession(session);
}

}  // namespace quarn::script
