// Flow control: forward jumps through the skip marker (/GOTO:, /GOSUB:), the
// one-level return (/RETURN), the loop-back point (/LABEL, /LOOP) and the ways a
// script ends the visit (/HALT, /ABORT, /ABORT:). Each handler works on the
// line in session.runner.
#pragma once

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Labels are cut to this many characters.
inline constexpr int kLabelLength = 12;

// SkipMarker := MatchLine after "/GOTO:", cut to 12.
void GotoCommand(DoorSession& session);
// ReturnLine := LineCounter, then SkipMarker as for /GOTO:.
void GosubCommand(DoorSession& session);
// GoToLine(ReturnLine); script error 17 when no /GOSUB: ran.
void ReturnCommand(DoorSession& session);
// LoopLine := LineCounter.
void LabelCommand(DoorSession& session);
// GoToLine(LoopLine); script error 18 when no /LABEL ran.
void LoopCommand(DoorSession& session);
// A line break, then the session end.
[[noreturn]] void HaltCommand(DoorSession& session);
// The prompt (the text after "/ABORT:" or the standard one), Enter, a line
// break, then the session end.
[[noreturn]] void AbortCommand(DoorSession& session);

}  // namespace quarn::script
