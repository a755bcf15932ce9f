/*
 * Asks the caller for a pick or a text, draws random sections and pauses the script. A pick or a
 * draw does not move the reading position: it sets the runner's skipMarker, and the runner then
 * passes over lines until one begins with that marker. A "?" answer does move it, back to
 * loopLine, so the lines from there run again. Numbers are read from the upper-cased matchLine,
 * the text prompt from currentLine, which keeps its case.
 */
#include "script/menus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "door/colourout.h"
#include "door/input.h"
#include "door/seriallink.h"
#include "door/statusline.h"
#include "platform/platform.h"
#include "script/numeric.h"
#include "script/runner.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// Lies outside 1..9, so it cannot be confused with a pick.
constexpr int16_t kShowAgain = -1;
constexpr int16_t kAnswerLength = 25;
constexpr size_t kLongestPrompt = 25;
constexpr int16_t kLongestWait = 20;
// Positions count from 1: "/WAIT:" fills 1 to 6, so the number starts at 7.
constexpr size_t kWaitAt = 7;
constexpr double kSecondsPerDay = 86400;
constexpr std::string_view kFrameOpen = "`7(`!";
constexpr std::string_view kFrameClose = "`7)`$: ";
constexpr std::string_view kInvalidChoice =
    "`2Invalid Command. Enter a number or `0?`2 to Re-Display room.";

void ShowPrompt(DoorSession& session, std::string_view text) {
  door::ColourOut(session, std::string(kFrameOpen) + std::string(text) + std::string(kFrameClose));
}

int16_t NumberAt(const DoorSession& session, size_t position, size_t count) {
  return LeadingInt16(Mid(session.runner->matchLine, position, count));
}

}  // namespace

void ChoiceCommand(DoorSession& session) {
  if (session.runner->loopLine < 0) ReportScriptError(session, ScriptError::kChoiceBeforeLabel);
  // Just one character is read, so "/CHOICE:-5" sees only "-" and the clamp makes it a menu of
  // one.
  const int16_t n = std::clamp<int16_t>(NumberAt(session, 9, 1), 1, 9);
  const int16_t choice = AskMenuChoice(session, n);
  if (choice == kShowAgain) {
    door::ColourOut(session, kLineBreak);
    // Leaves before a skip marker is set, so that the menu lines run again instead of being passed
    // over.
    GoToLine(session, session.runner->loopLine);
    return;
  }
  // A pick of 2 gives "/2CHOICE".
  session.runner->skipMarker = "/" + NumberText(choice) + std::string(kChoiceSection);
}

void InputCommand(DoorSession& session) {
  if (session.runner->loopLine < 0) ReportScriptError(session, ScriptError::kInputBeforeLabel);
  const std::string prompt(Mid(session.runner->currentLine, 8, kLongestPrompt));
  std::string answer = AskText(session, prompt);
  // Such an answer is never stored; STRING1 keeps what it held.
  if (StartsWith(answer, "?")) {
    GoToLine(session, session.runner->loopLine);
    return;
  }
  session.vars->strings[1] = std::move(answer);
}

void RandomCommand(DoorSession& session) {
  // Four characters allow a range up to 9999; a range of 0 leads to section 1.
  const int32_t section = RandomNumber(session, NumberAt(session, 9, 4));
  session.runner->skipMarker = "/" + NumberText(section) + std::string(kRandomSection);
}

void WaitCommand(DoorSession& session) {
  const ScriptError error = WaitCheck(session.runner->matchLine);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
  // Reads two characters, as the check did: "/WAIT:100" waits 10 seconds.
  WaitSeconds(session, NumberAt(session, kWaitAt, 2));
}

ScriptError WaitCheck(std::string_view matchLine) {
  return CheckNumberAt(matchLine, kWaitAt, 2, 1, kLongestWait, ScriptError::kBadWait);
}

int16_t AskMenuChoice(DoorSession& session, int16_t n) {
  std::string keys;
  // Needs n in 1..9, since each key is a single digit: 3 gives "123" and then "?".
  for (int16_t key = 1; key <= n; ++key) keys += static_cast<char>('0' + key);
  keys += '?';
  bool prompt = true;
  for (;;) {
    if (prompt) ShowPrompt(session, keys);
    const std::string answer = door::ReadCallerLine(session, kAnswerLength);
    // After Enter alone the old prompt still stands, so it is shown again only after a refused
    // answer.
    prompt = !answer.empty();
    if (answer.empty()) continue;
    if (answer[0] == '?') return kShowAgain;
    const double value = LeadingNumber(answer.substr(0, 1));
    if (value >= 1 && value <= n) {
      door::ColourOut(session, kLineBreak);
      return static_cast<int16_t>(value);
    }
    door::ColourOut(session, kLineBreak + std::string(kInvalidChoice) + kLineBreak);
  }
}

std::string AskText(DoorSession& session, std::string_view prompt) {
  for (;;) {
    // Inside the loop, so here Enter alone does bring a new prompt.
    ShowPrompt(session, prompt);
    std::string answer = door::ReadCallerLine(session, kAnswerLength);
    door::ColourOut(session, kLineBreak);
    if (!answer.empty()) return answer;
  }
}

void WaitSeconds(DoorSession& session, double seconds) {
  platform::Clock& clock = *session.platform.clock;
  const double start = clock.TimeOfDay();
  // Pending output goes out first, so the caller sees the text before the pause and not after it.
  door::FlushOutput(session);
  session.platform.console->Refresh();
  door::HoldClock(session);
  for (;;) {
    const double now = clock.TimeOfDay();
    // Past midnight the time falls back to 0, and the absolute difference ends the wait: from
    // 86398.5 to 0 it is 86398.5, far above 20.
    const double waited = std::fabs(now - start);
    // Tested before each sleep, so a line already lost causes no wait at all.
    if (waited >= seconds || door::SerialCarrierLost(session)) break;
    // The time of day starts again at midnight, which ends the wait: wake there.
    clock.Sleep(std::min(seconds - waited, kSecondsPerDay - now));
  }
  door::ReleaseClock(session);
}

}  // namespace quarn::script
