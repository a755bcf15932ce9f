/*
 * Carries out the script commands that set, copy, cut, reshape and test the six string variables.
 * A command takes its variable digits from fixed positions in MatchLine, counted from 1, and
 * checks them before it touches the array; a failed check is reported and ends the session. The
 * tests change no variable: one that fails sets the skip marker, and the runner then passes lines
 * over until the marker is met. The check functions at the end need only the line, not a session.
 */
#include "script/strings.h"

#include <string>
#include <string_view>

#include "door/screen.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr int16_t kLastString = 6;
constexpr size_t kLongestText = 25;
// The target digit of a copy is the ninth character, so a shorter line cannot name both variables.
constexpr size_t kShortestCopy = 9;
constexpr size_t kSetAt = 8;  // also the tests' variable
constexpr size_t kReshapeAt = 7;
constexpr size_t kAllTrimAt = 9;
constexpr size_t kCopyFromAt = 6;
constexpr size_t kCopyToAt = 9;
constexpr size_t kMidStartAt = 5;

int16_t DigitAt(const DoorSession& session, size_t position) {
  return LeadingInt16(Mid(session.runner->matchLine, position, 1));
}

// The array has seven slots and slot 0 is not a script variable, so 0 is refused along with 7 and
// above.
bool ValidString(int16_t n) { return n >= 1 && n <= kLastString; }

ScriptError StringDigitCheck(std::string_view matchLine, size_t position) {
  return ValidString(LeadingInt16(Mid(matchLine, position, 1))) ? ScriptError::kNone
                                                                : ScriptError::kBadString;
}

// STRINGn for the digit at the position; script error 13 when it is not 1..6.
std::string& StringAt(DoorSession& session, size_t position) {
  const ScriptError error = StringDigitCheck(session.runner->matchLine, position);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
  return session.vars->strings[static_cast<size_t>(DigitAt(session, position))];
}

// ReportScriptError does not return, so code after Raise may use the checked digits as indexes
// without testing them again.
void Raise(DoorSession& session, NumberCheck check) {
  const ScriptError error = check(session.runner->matchLine);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool InMidSize(int16_t v) { return v >= 1 && v <= static_cast<int16_t>(kLongestText); }

// Only a blank starts a new word, so "mary-ann o'neil" becomes "Mary-ann O'neil".
std::string MixedCase(std::string_view text) {
  std::string mixed;
  for (const char c : text) {
    const bool startsWord = mixed.empty() || mixed.back() == ' ';
    mixed += startsWord ? Upper(c) : Lower(c);
  }
  return mixed;
}

// Upper-cases everything and then lowers the five vowels: "Hello" becomes "HeLLo". Y counts as a
// consonant.
std::string OddCase(std::string_view text) {
  std::string odd = UpperAscii(text);
  for (char& c : odd) {
    if (std::string_view("AEIOU").find(c) != std::string_view::npos) c = Lower(c);
  }
  return odd;
}

}  // namespace

// The text keeps the case of the script line.
void SetStringCommand(DoorSession& session) {
  std::string& target = StringAt(session, kSetAt);
  // The text runs from character 10 through 34 at most; anything beyond 25 characters is dropped.
  target = std::string(Mid(session.runner->currentLine, 10, kLongestText));
}

void CopyCommand(DoorSession& session) {
  // This must come before the check, which would report a bad copy for so short a line; as it
  // stands, the line does nothing.
  if (session.runner->matchLine.size() < kShortestCopy) return;
  Raise(session, CopyCheck);
  const auto from = static_cast<size_t>(DigitAt(session, kCopyFromAt));
  session.vars->strings[static_cast<size_t>(DigitAt(session, kCopyToAt))] =
      session.vars->strings[from];
}

// Works on STRING1 alone and replaces it with its own part: "ABCDEF" with start 3 and length 2
// becomes "CD". The part is copied into a new string before the assignment overwrites its source.
void MidCommand(DoorSession& session) {
  Raise(session, MidCheck);
  const std::string& line = session.runner->matchLine;
  const int16_t start = LeadingInt16(Mid(line, kMidStartAt, 2));
  // find counts from 0 and Mid from 1, so the character after the comma is at the index plus 2: a
  // comma at index 6 is character 7, and the length starts at 8. MidCheck has already made sure
  // that there is a comma.
  const int16_t length = LeadingInt16(Mid(line, line.find(',') + 2, 2));
  std::string& text = session.vars->strings[1];
  text = std::string(Mid(text, static_cast<size_t>(start), static_cast<size_t>(length)));
}

namespace {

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

// An empty t holds here and in BeginsSo, even for an empty variable, unlike in Inside.
bool EndsSo(std::string_view variable, std::string_view t) { return variable.ends_with(t); }

bool BeginsSo(std::string_view variable, std::string_view t) { return variable.starts_with(t); }

// These stay at namespace scope because a reference template argument needs an object with static
// storage.
constexpr StringTest kSameAs{kEndSameAs, Same};
constexpr StringTest kInside{kEndInside, Inside};
constexpr StringTest kSameEnd{kEndSameEnd, EndsSo};
constexpr StringTest kSameTo{kEndSameTo, BeginsSo};

template <const StringTest& kTest>
void StringTestCommand(DoorSession& session) {
  Raise(session, StringNumberCheck);
  const int16_t n = DigitAt(session, kSetAt);
  std::string t(Mid(session.runner->matchLine, 10, kLongestText));
  for (size_t k = 1; k <= static_cast<size_t>(kLastString); ++k) {
    // The whole text must be the name: "STRING7" or "STRING2 X" is compared literally. The break
    // stops at one lookup, so if STRING2 holds "STRING5", that text itself is compared and not the
    // content of STRING5.
    if (t == "STRING" + std::to_string(k)) {
      t = session.vars->strings[k];
      break;
    }
  }
  const std::string variable = UpperAscii(session.vars->strings[static_cast<size_t>(n)]);
  // t is upper-cased again because a variable's content keeps its own case. When the test holds,
  // no marker is set and the lines that follow run.
  if (!kTest.holds(variable, UpperAscii(t))) {
    session.runner->skipMarker = std::string(kTest.endWord) + NumberText(n);
  }
}

}  // namespace

void SameAsCommand(DoorSession& session) { StringTestCommand<kSameAs>(session); }
void InsideCommand(DoorSession& session) { StringTestCommand<kInside>(session); }
void SameEndCommand(DoorSession& session) { StringTestCommand<kSameEnd>(session); }
void SameToCommand(DoorSession& session) { StringTestCommand<kSameTo>(session); }
void UpperCaseCommand(DoorSession& session) { ReshapeCommand<UpperAscii, kReshapeAt>(session); }
void LowerCaseCommand(DoorSession& session) { ReshapeCommand<LowerAscii, kReshapeAt>(session); }
void MixedCaseCommand(DoorSession& session) { ReshapeCommand<MixedCase, kReshapeAt>(session); }
void OddCaseCommand(DoorSession& session) { ReshapeCommand<OddCase, kReshapeAt>(session); }
void AllTrimCommand(DoorSession& session) { ReshapeCommand<Trim, kAllTrimAt>(session); }
void StripCommand(DoorSession& session) {
  ReshapeCommand<door::StripColourCodes, kReshapeAt>(session);
}

ScriptError StringNumberCheck(std::string_view matchLine) {
  return StringDigitCheck(matchLine, kSetAt);
}

ScriptError ReshapeCheck(std::string_view matchLine) {
  return StringDigitCheck(matchLine, kReshapeAt);
}

ScriptError AllTrimCheck(std::string_view matchLine) {
  return StringDigitCheck(matchLine, kAllTrimAt);
}

// A bad digit on either side gives the one copy error instead of the general string error.
ScriptError CopyCheck(std::string_view matchLine) {
  const bool valid = StringDigitCheck(matchLine, kCopyFromAt) == ScriptError::kNone &&
                     StringDigitCheck(matchLine, kCopyToAt) == ScriptError::kNone;
  return valid ? ScriptError::kNone : ScriptError::kBadCopy;
}

// A missing comma is reported first, even when the start is out of range too. Start and length
// must each be 1 to 25.
ScriptError MidCheck(std::string_view matchLine) {
  const int16_t start = LeadingInt16(Mid(matchLine, kMidStartAt, 2));
  const size_t comma = matchLine.find(',');
  if (comma == std::string_view::npos) return ScriptError::kMidWithoutComma;
  const int16_t length = LeadingInt16(Mid(matchLine, comma + 2, 2));
  return InMidSize(start) && InMidSize(length) ? ScriptError::kNone : ScriptError::kBadMidSize;
}

}  // namespace quarn::script
