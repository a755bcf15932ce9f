#include "script/numeric.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fault/fault.h"
#include "script/scripterror.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr int16_t kBadVariable = 10;
constexpr int16_t kBadOperator = 11;
constexpr int16_t kBadComparison = 12;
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

int16_t VariableNumber(DoorSession& session, std::string_view digit) {
  const int16_t n = LeadingInt16(digit);
  if (n < 1 || n > kLastVariable) ReportScriptError(session, kBadVariable);
  return n;
}

// The right-hand side: VALk, CONVERTk (only where /VAL allows it), or the
// number the text begins with.
float Operand(DoorSession& session, std::string_view text, bool convertWords) {
  float x = Single(LeadingNumber(text));
  if (StartsWith(text, "VAL") && text.size() >= 4) {
    x = static_cast<float>(session.vars.val[VariableNumber(session, text.substr(3, 1))]);
  }
  if (convertWords && StartsWith(text, "CONVERT") && text.size() >= 8) {
    const int k = text[7] - '0';
    if (k >= 1 && k <= kLastString) x = Single(LeadingNumber(session.vars.strings[k]));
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

void ValCommand(DoorSession& session) {
  const std::string& line = session.runner.matchLine;
  if (line.size() < kShortestVal) return;
  const float x = Operand(session, Mid(line, 7), true);
  const int16_t n = VariableNumber(session, Mid(line, 5, 1));
  const std::optional<double> result = Arithmetic(line[5], session.vars.val[n], x);
  if (!result) ReportScriptError(session, kBadOperator);
  session.vars.val[n] = RoundToInt32(*result);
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

void IfValCommand(DoorSession& session) {
  const std::string& line = session.runner.matchLine;
  if (line.size() < kShortestIfVal) return;
  // A second character "=" or ">" belongs to the comparison ("<=", "=>", ">>").
  const bool twoCharacters = line[8] == '=' || line[8] == '>';
  const std::string_view comparison = Mid(line, 8, twoCharacters ? 2 : 1);
  const float x = Operand(session, Mid(line, twoCharacters ? 10 : 9), false);
  const int16_t n = VariableNumber(session, Mid(line, 7, 1));
  const std::optional<bool> holds = Compare(comparison, session.vars.val[n], x);
  if (!holds) ReportScriptError(session, kBadComparison);
  if (!*holds) session.runner.skipMarker = "/ENDVAL" + NumberText(n);
}

void RandCommand(DoorSession& session) {
  const int16_t range = LeadingInt16(Mid(session.runner.matchLine, 7, 4));
  session.vars.val[1] = RandomNumber(session, range);
}

constexpr FamilyRow kVariableCommands[] = {
    {"/VAL", ValCommand},
    {"/IFVAL", IfValCommand},
    {"/RAND:", RandCommand},
};

}  // namespace

std::span<const FamilyRow> VariableCommands() { return kVariableCommands; }

void VariableCommand(DoorSession& session) { RunFamily(session, kVariableCommands); }

int32_t RandomNumber(DoorSession& session, int32_t range) {
  return static_cast<int32_t>(std::floor(range * session.random.Next())) + 1;
}

}  // namespace quarn::script
