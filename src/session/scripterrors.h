// The script errors: every rule a script or a control file can break that the
// engine names, with its number and the message lines of its report. The host
// data and the script engine both raise them, so they sit at the bottom; the
// report itself is the script engine's (script/scripterror.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn {

enum class ScriptError : int16_t {
  kNone = 0,
  kSecondAward = 1,
  kBadAwardSize = 2,
  kBadFightsSize = 3,
  kBadItem = 4,
  kBadLevel = 5,
  kBadHostScript = 6,  // also an empty script or one without lines after the header
  kScriptMissing = 8,
  kNothingLoaded = 9,
  kBadVariable = 10,
  kBadOperator = 11,
  kBadComparison = 12,
  kBadString = 13,
  kBadControlFile = 14,  // reported by the floor menu's own text
  kLineTooLong = 15,
  kTabInLine = 16,
  kReturnWithoutGosub = 17,
  kLoopWithoutLabel = 18,
  kChoiceBeforeLabel = 19,
  kInputBeforeLabel = 20,
  kBadCopy = 21,
  kMidWithoutComma = 22,
  kBadMidSize = 23,
  kBadGemCount = 24,
  kBadCharm = 25,
  kBadLordScript = 27,
  kBadWait = 28,
};

// The number the report shows.
constexpr int16_t ScriptErrorNumber(ScriptError error) { return static_cast<int16_t>(error); }

// The message lines of the error's report (colour-coded, without line breaks);
// empty for kNone, for a value that names no error, and for kBadControlFile.
std::span<const std::string_view> ScriptErrorLines(ScriptError error);

// A row's number check: the script error the numbers and separators of a
// command line raise when it runs, known from MatchLine alone; kNone when they
// are right. Throws Fault where the line's reading of a number would.
using NumberCheck = ScriptError (*)(std::string_view matchLine);

// kNone when the number at the 1-based position (count characters, read with
// LeadingInt16) lies in low..high and is not a refused zero; otherwise error.
ScriptError CheckNumberAt(std::string_view matchLine, size_t position, size_t count, int16_t low,
                          int16_t high, ScriptError error, bool zeroAllowed = true);

}  // namespace quarn
