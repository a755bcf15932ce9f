/*
 * Carries out a script's jumps and endings by changing the runner state. Forward jumps only set
 * skipMarker, while backward jumps go through GoToLine to a line number stored earlier, where a
 * negative number means none was stored. Both endings note how the visit ended before EndSession,
 * which does not come back.
 */
#include "script/flow.h"

#include <string>

#include "door/colourout.h"
#include "door/input.h"
#include "door/sessionend.h"
#include "door/visitlog.h"
#include "script/runner.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr std::string_view kAbortWithPrompt = "/ABORT:";
constexpr std::string_view kAbortPrompt = "`#Please press `$<enter> `#To end: ";

// The label after a command word of `wordLength` characters.
std::string LabelAfter(const RunnerState& runner, size_t wordLength) {
  // Mid counts from 1, so the label starts right after the word: "/GOTO:" has 6 characters and the
  // label begins at 7.
  return std::string(Mid(runner.matchLine, wordLength + 1, kLabelLength));
}

}  // namespace

void GotoCommand(DoorSession& session) {
  session.runner->skipMarker = LabelAfter(*session.runner, 6);
}

void GosubCommand(DoorSession& session) {
  RunnerState& runner = *session.runner;
  runner.returnLine = runner.lineCounter;
  runner.skipMarker = LabelAfter(runner, 7);
}

void ReturnCommand(DoorSession& session) {
  if (session.runner->returnLine < 0) ReportScriptError(session, ScriptError::kReturnWithoutGosub);
  GoToLine(session, session.runner->returnLine);
}

void LabelCommand(DoorSession& session) { session.runner->loopLine = session.runner->lineCounter; }

void LoopCommand(DoorSession& session) {
  if (session.runner->loopLine < 0) ReportScriptError(session, ScriptError::kLoopWithoutLabel);
  GoToLine(session, session.runner->loopLine);
}

void HaltCommand(DoorSession& session) {
  door::ColourOut(session, kLineBreak);
  door::NoteVisitEnd(session, door::VisitEnd::kLeft);
  door::EndSession(session);
}

void AbortCommand(DoorSession& session) {
  const RunnerState& runner = *session.runner;
  // The command is recognised in the upper-case match line, but the prompt is cut from currentLine
  // to keep the script's own case.
  const std::string prompt = StartsWith(runner.matchLine, kAbortWithPrompt)
                                 ? std::string(Mid(runner.currentLine, kAbortWithPrompt.size() + 1))
                                 : std::string(kAbortPrompt);
  door::ColourOut(session, prompt);
  // Noted before the wait for Enter, so it already stands if the session ends during that wait.
  door::NoteVisitEnd(session, door::VisitEnd::kLeft);
  door::ReadCallerLine(session, 1);
  door::ColourOut(session, kLineBreak);
  door::EndSession(session);
}

}  // namespace quarn::script
