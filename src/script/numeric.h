// The numeric variable commands: /VAL (assign, add, subtract, multiply, divide
// VAL1..VAL9), /IFVAL (the lines up to /ENDVAL and the digit run only when a
// comparison holds) and /RAND: (a random number into VAL1). Operands are held
// in single precision, as the engine always held them.
#pragma once

#include <cstdint>
#include <string_view>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// The end word of an /IFVAL block, before the variable's digit.
inline constexpr std::string_view kEndVal = "/ENDVAL";

// One command per word; /VAL and /IFVAL raise the script error of their number
// check. A /VAL line shorter than 7 and an /IFVAL line shorter than 9 are
// ignored. A /VAL division by zero, a result outside 32 bits or an operand
// beyond single precision (/IFVAL too) is a Fault, and nothing is assigned or
// skipped.
void ValCommand(DoorSession& session);
void IfValCommand(DoorSession& session);
void RandCommand(DoorSession& session);

// The number checks: kBadVariable for a variable number (or a VALk operand)
// not 1..9, then kBadOperator for a /VAL operator other than = + - * /, and
// kBadComparison for an /IFVAL comparison other than = < > <= >= <>. Lines too
// short to run pass.
ScriptError ValCheck(std::string_view matchLine);
ScriptError IfValCheck(std::string_view matchLine);

// The integer part (rounded down) of range times the next random value, plus
// 1: 1..range for a positive range, 1 for 0, range + 1..1 for a negative one.
int32_t RandomNumber(DoorSession& session, int32_t range);

}  // namespace quarn::script
