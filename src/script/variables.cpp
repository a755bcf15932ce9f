#include "script/numeric.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr size_t kShortestVal = 7;
constexpr size_t kShortestIfVal = 9;
constexpr int16_t kLastVariable = 9;
constexpr int16_t kLastString = 6;

// Half a unit in the last place above FLT_MAX: a magnitude from here up rounds
// to infinity in single precision.
constexpr double kSingleOverflow = 0x1.ffffffp127;

// An operand the single-precision store cannot hold is an overflow, a fault,
// like a /VAL result beyond 32 bits.
float Single(double value) {
  if (!(std::fabs(value) < kSingleOverflow)) throw Fault("Overflow");
  return static_cast<float>(value);
}

bool ValidVariable(std::string_view digit) {
  const int16_t n = LeadingInt16(digit);
  return n >= 1 && n <= kLastVariable;
}

bool NamesVariable(std::string_view operand) {
  return StartsWith(operand, "VAL") && operand.size() >= 4;
}

// A VALk operand names a variable 1..9 too.
bool ValidOperand(std::string_view operand) {
  return !NamesVariable(operand) || ValidVariable(operand.substr(3, 1));
}

// The checked operator characters of /IFVAL: a second "=" or ">" belongs to the
// comparison ("<=", "=>", ">>").
std::string_view ComparisonOf(std::string_view matchLine) {
  const bool twoCharacters = matchLine[8] == '=' || matchLine[8] == '>';
  return Mid(matchLine, 8, twoCharacters ? 2 : 1);
}

std::string_view IfValOperand(std::string_view matchLine) {
  return Mid(matchLine, 8 + ComparisonOf(matchLine).size());
}

// The right-hand side: VALk, CONVERTk (only where /VAL allows it), or the
// number the text begins with. A VALk operand has been checked.
float Operand(DoorSession& session, std::string_view text, bool convertWords) {
  float x = Single(LeadingNumber(text));
  if (NamesVariable(text))
    x = static_cast<float>(session.vars->val[LeadingInt16(text.substr(3, 1))]);
  if (convertWords && StartsWith(text, "CONVERT") && text.size() >= 8) {
    const int k = text[7] - '0';
    if (k >= 1 && k <= kLastString) x = Single(LeadingNumber(session.vars->strings[k]));
  }
  return x;
}

// The new value before rounding; nothing for an unknown operator.
std::optional<double> Arithmetic(char op, double left, double right) {
  switch (op) {
    case '=':
      return right;
    case '+':
      return left + right;
    case '-':
      return left - right;
    case '*':
      return left * right;
    case '/':
      if (right == 0) throw Fault("Division by zero");
      return std::floor(left / right);
    default:
      return std::nullopt;
  }
}

void Raise(DoorSession& session, NumberCheck check) {
  const ScriptError error = check(session.runner->matchLine);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
}

std::optional<bool> Compare(std::string_view comparison, double left, double right) {
  if (comparison == "=") return left == right;
  if (comparison == "<") return left < right;
  if (comparison == ">") return left > right;
  if (comparison == "<=") return left <= right;
  if (comparison == ">=") return left >= right;
  if (comparison == "<>") return left != right;
  return std::nullopt;
}

}  // namespace

void ValCommand(DoorSession& session) {
  const std::string& line = session.runner->matchLine;
  if (line.size() < kShortestVal) return;
  Raise(session, ValCheck);
  const float x = Operand(session, Mid(line, 7), true);
  const int16_t n = LeadingInt16(Mid(line, 5, 1));
  session.vars->val[n] = RoundToInt32(*Arithmetic(line[5], session.vars->val[n], x));
}

void IfValCommand(DoorSession& session) {
  const std::string& line = session.runner->matchLine;
  if (line.size() < kShortestIfVal) return;
  Raise(session, IfValCheck);
  const float x = Operand(session, IfValOperand(line), false);
  const int16_t n = LeadingInt16(Mid(line, 7, 1));
  if (!*Compare(ComparisonOf(line), session.vars->val[n], x)) {
    session.runner->skipMarker = std::string(kEndVal) + NumberText(n);
  }
}

void RandCommand(DoorSession& session) {
  const int16_t range = LeadingInt16(Mid(session.runner->matchLine, 7, 4));
  session.vars->val[1] = RandomNumber(session, range);
}

ScriptError ValCheck(std::string_view matchLine) {
  if (matchLine.size() < kShortestVal) return ScriptError::kNone;
  if (!ValidOperand(Mid(matchLine, 7)) || !ValidVariable(Mid(matchLine, 5, 1))) {
    return ScriptError::kBadVariable;
  }
  if (!Arithmetic(matchLine[5], 0, 1)) return ScriptError::kBadOperator;
  return ScriptError::kNone;
}

ScriptError IfValCheck(std::string_view matchLine) {
  if (matchLine.size() < kShortestIfVal) return ScriptError::kNone;
  if (!ValidOperand(IfValOperand(matchLine)) || !ValidVariable(Mid(matchLine, 7, 1))) {
    return ScriptError::kBadVariable;
  }
  if (!Compare(ComparisonOf(matchLine), 0, 0)) return ScriptError::kBadComparison;
  return ScriptError::kNone;
}

int32_t RandomNumber(DoorSession& session, int32_t range) {
  return static_cast<int32_t>(std::floor(range * session.random.Next())) + 1;
}

}  // namespace quarn::script
