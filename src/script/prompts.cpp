/*
 * Shows a one-line prompt, waits for the caller and wipes the prompt again, so the next text
 * starts on the same line. Both waiting commands share PromptFor and AskAndErase; only /ANYQUIT
 * looks at the answer, and it may leave the script.
 */
#include "script/prompts.h"

#include <string>
#include <string_view>

#include "door/colourout.h"
#include "door/input.h"
#include "door/screen.h"
#include "door/sessionend.h"
#include "door/visitlog.h"
#include "script/floormenu.h"
#include "script/runner.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// From column 1, 78 blanks end in column 79, so an 80-column line does not wrap; 79 steps lead
// back from as far as column 80.
constexpr int kEraseBack = 79;
constexpr int kEraseBlanks = 78;
constexpr std::string_view kPauseWithPrompt = "/PAUSE:";
constexpr std::string_view kPausePrompt = "`#Please press `$<enter> `#to continue: ";
constexpr std::string_view kAnyQuitWithPrompt = "/ANYQUIT:";
constexpr std::string_view kAnyQuitPrompt = "`#Please press `$<enter> `#or `$<Q> `#to Quit: ";

// The author's prompt after `word`, or the standard one when the line lacks it.
std::string PromptFor(const RunnerState& runner, std::string_view word, std::string_view standard) {
  // The word includes its colon, so "/PAUSENOW" gets the standard prompt.
  if (!StartsWith(runner.matchLine, word)) return std::string(standard);
  return std::string(Mid(runner.currentLine, word.size() + 1));
}

// Shows the prompt, reads one key (Enter ends) and erases the prompt line.
std::string AskAndErase(DoorSession& session, const std::string& prompt) {
  door::ColourOut(session, prompt);
  std::string answer = door::ReadCallerLine(session, 1);
  door::ColourOut(session, EraseLineSequence());
  return answer;
}

}  // namespace

std::string EraseLineSequence() {
  const std::string back(kEraseBack, '\b');
  return back + std::string(kEraseBlanks, ' ') + back;
}

void ClearCommand(DoorSession& session) {
  door::ColourOut(session, "`7`h`(");
  door::ClearScreen(session);
}

void PauseCommand(DoorSession& session) {
  AskAndErase(session, PromptFor(*session.runner, kPauseWithPrompt, kPausePrompt));
}

void AnyQuitCommand(DoorSession& session) {
  RunnerState& runner = *session.runner;
  // The prompt is copied from currentLine before the answer replaces that line.
  runner.currentLine = AskAndErase(session, PromptFor(runner, kAnyQuitWithPrompt, kAnyQuitPrompt));
  // The answer is not upper-cased, so both forms are tested.
  if (runner.currentLine != "Q" && runner.currentLine != "q") return;
  if (runner.elevatorMode) {
    FloorMenu(session);
    return;
  }
  // Must come before EndSession, which does not return.
  door::NoteVisitEnd(session, door::VisitEnd::kLeft);
  door::EndSession(session);
}

}  // namespace quarn::script
