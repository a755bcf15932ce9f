// The numeric variable commands: /VAL (assign, add, subtract, multiply, divide
// VAL1..VAL9), /IFVAL (the lines up to /ENDVAL and the digit run only when a
// comparison holds) and /RAND: (a random number into VAL1). Operands are held
// in single precision, as the engine always held them.
#pragma once

#include <cstdint>
#include <span>

#include "script/families.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// /VAL, /IFVAL, /RAND:, one row each.
std::span<const FamilyRow> VariableCommands();
// Runs the line through VariableCommands(). Script errors 10 (variable number
// not 1..9), 11 (/VAL operator), 12 (/IFVAL comparison); a /VAL line shorter
// than 7 and an /IFVAL line shorter than 9 are ignored. A /VAL division by zero,
// a result outside 32 bits or an operand beyond single precision (/IFVAL too) is
// a Fault, and nothing is assigned or skipped.
void VariableCommand(DoorSession& session);

// The integer part (rounded down) of range times the next random value, plus
// 1: 1..range for a positive range, 1 for 0, range + 1..1 for a negative one.
int32_t RandomNumber(DoorSession& session, int32_t range);

}  // namespace quarn::script
