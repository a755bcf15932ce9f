#include "script/strings.h"

#include <string>
#include <string_view>

#include "door/screen.h"
#include "script/scripterror.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr int16_t kBadString = 13;
constexpr int16_t kBadCopy = 21;
constexpr int16_t kMidWithoutComma = 22;
constexpr int16_t kBadMidSize = 23;
constexpr int16_t kLastString = 6;
constexpr size_t kLongestText = 25;
constexpr size_t kShortestCopy = 9;

int16_t DigitAt(const DoorSession& session, size_t position) {
  return LeadingInt16(Mid(session.runner.matchLine, position, 1));
}

bool ValidString(int16_t n) { return n >= 1 && n <= kLastString; }

// STRINGn for the digit at the position; script error 13 when it is not 1..6.
std::string& StringAt(DoorSession& session, size_t position) {
  const int16_t n = DigitAt(session, position);
  if (!ValidString(n)) ReportScriptError(session, kBadString);
  return session.vars.strings[static_cast<size_t>(n)];
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text keeps the case of the script line.
void SetStringCommand(DoorSession& session) {
  std::string& target = StringAt(session, 8);
  target = std::string(Mid(session.runner.currentLine, 10, kLongestText));
}

void CopyCommand(DoorSession& session) {
  if (session.runner.matchLine.size() < kShortestCopy) return;
  const int16_t from = DigitAt(session, 6);
  const int16_t to = DigitAt(session, 9);
  if (!ValidString(from) || !ValidString(to)) ReportScriptError(session, kBadCopy);
  session.vars.strings[static_cast<size_t>(to)] = session.vars.strings[static_cast<size_t>(from)];
}

void MidCommand(DoorSession& session) {
  const std::string& line = session.runner.matchLine;
  const int16_t start = LeadingInt16(Mid(line, 5, 2));
  const size_t comma = line.find(',');
  if (comma == std::string::npos) ReportScriptError(session, kMidWithoutComma);
  const int16_t length = LeadingInt16(Mid(line, comma + 2, 2));
  const auto inSize = [](int16_t v) { return v >= 1 && v <= static_cast<int16_t>(kLongestText); };
  if (!inSize(start) || !inSize(length)) ReportScriptError(session, kBadMidSize);
  std::string& text = session.vars.strings[1];
  text = std::string(Mid(text, static_cast<size_t>(start), static_cast<size_t>(length)));
}

std::string MixedCase(std::string_view text) {
  std::string mixed;
  for (const char c : text) {
    const bool startsWord = mixed.empty() || mixed.back() == ' ';
    mixed += startsWord ? Upper(c) : Lower(c);
  }
  return mixed;
}

std::string OddCase(std::string_view text) {
  std::string odd = UpperAscii(text);
  for (char& c : odd) {
    if (std::string_view("AEIOU").find(c) != std::string_view::npos) c = Lower(c);
  }
  return odd;
}

// Reshapes the variable named by the digit at the position.
template <std::string (*kReshape)(std::string_view), size_t kDigitAt>
void ReshapeCommand(DoorSession& session) {
  std::string& text = StringAt(session, kDigitAt);
  text = kReshape(text);
}

// The four tests compare upper-cased texts: the variable with t, the text from
// position 10, or with the variable t names.
struct StringTest {
  std::string_view endWord;
  bool (*holds)(std::string_view variable, std::string_view t);
};

bool Same(std::string_view variable, std::string_view t) { return variable == t; }

// An empty t is inside every text but an empty one.
bool Inside(std::string_view variable, std::string_view t) {
  return t.empty() ? !variable.empty() : variable.find(t) != std::string_view::npos;
}

bool EndsSo(std::string_view variable, std::string_view t) { return variable.ends_with(t); }

bool BeginsSo(std::string_view variable, std::string_view t) { return variable.starts_with(t); }

constexpr StringTest kSameAs{"/ENDSTRING", Same};
constexpr StringTest kInside{"/ENDINSIDE", Inside};
constexpr StringTest kSameEnd{"/ENDSAMEND", EndsSo};
constexpr StringTest kSameTo{"/ENDSAMETO", BeginsSo};

template <const StringTest& kTest>
void StringTestCommand(DoorSession& session) {
  const int16_t n = DigitAt(session, 8);
  if (!ValidString(n)) ReportScriptError(session, kBadString);
  std::string t(Mid(session.runner.matchLine, 10, kLongestText));
  for (size_t k = 1; k <= static_cast<size_t>(kLastString); ++k) {
    if (t == "STRING" + std::to_string(k)) {
      t = session.vars.strings[k];
      break;
    }
  }
  const std::string variable = UpperAscii(session.vars.strings[static_cast<size_t>(n)]);
  if (!kTest.holds(variable, UpperAscii(t))) {
    session.runner.skipMarker = std::string(kTest.endWord) + NumberText(n);
  }
}

constexpr FamilyRow kStringCommands[] = {
    {"/STRING1=", SetStringCommand},
    {"/STRING2=", SetStringCommand},
    {"/STRING3=", SetStringCommand},
    {"/STRING4=", SetStringCommand},
    {"/STRING5=", SetStringCommand},
    {"/STRING6=", SetStringCommand},
    {"/COPY", CopyCommand},
    {"/MID", MidCommand},
    {"/SAMEAS", StringTestCommand<kSameAs>},
    {"/UCASE", ReshapeCommand<UpperAscii, 7>},
    {"/LCASE", ReshapeCommand<LowerAscii, 7>},
    {"/MCASE", ReshapeCommand<MixedCase, 7>},
    {"/OCASE", ReshapeCommand<OddCase, 7>},
    {"/ALLTRIM", ReshapeCommand<Trim, 9>},
    {"/STRIP", ReshapeCommand<door::StripColourCodes, 7>},
    {"/INSIDE", StringTestCommand<kInside>},
    {"/SAMEND", StringTestCommand<kSameEnd>},
    {"/SAMETO", StringTestCommand<kSameTo>},
};

}  // namespace

std::span<const FamilyRow> StringCommands() { return kStringCommands; }

void StringCommand(DoorSession& session) { RunFamily(session, kStringCommands); }

}  // namespace quarn::script
