/*
 * Turns a script error code into its lines of text and checks that a number inside a command line
 * lies in its range. The wording sits in a constant table that holds its characters in place; the
 * lookup builds a second table of views over it on first use and hands out spans of that one. The
 * range check only returns a code, which can then be given to the lookup. Nothing here prints or
 * ends the visit.
 */
#include "session/scripterrors.h"

#include <algorithm>
#include <array>

#include "session/inlinetext.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn {
namespace {

using E = ScriptError;

// A line kept in the table itself.
using ErrorLine = InlineText<80>;

// The longest messages, the two about a missing /label, need four lines. Every row reserves this
// many whether it uses them or not, so raising it by one adds 81 bytes to each row.
constexpr size_t kMostLines = 4;

// Rows are found by their error code, so their order in the table is free and need not follow the
// enumeration. Backtick colour codes count towards the 80 bytes of a line.
struct ErrorText {
  ScriptError error;
  std::array<ErrorLine, kMostLines> lines;
  // Kept by hand and not checked against the lines: too small a count silently drops the last
  // lines, too large a one adds empty lines.
  size_t count;
};

// Shared by kBadHostScript and kBadLordScript, which differ only in the third line, the one that
// gives the expected header.
constexpr std::string_view kBadScriptHeadline =
    "`%ATTEMPTED TO OPEN AN INVALID OR NON-REFERENCING SCRIPT FILE";
constexpr std::string_view kBadScriptMessage =
    "`7Igm Script Error: Check IGM script declaration at line #1.";
// Third and fourth lines of both missing-label messages. The leading blanks set the text under the
// words that follow "Igm Script Error: " in the line above.
constexpr std::string_view kLabelLine3 =
    "`7                  Otherwise if the user presses `%? `7to re-show";
constexpr std::string_view kLabelLine4 =
    "`7                  the menu, where does it loop back to??";

// Raise the size when adding a row. Too many rows for it do not compile, but too few do, and leave
// a blank row with a count of 0 at the end. If a code stood in two rows, the first would be used.
constexpr std::array<ErrorText, 25> kErrorTexts = {{
    {E::kSecondAward,
     {"`%ATTEMPTED TO GIVE A SECOND AWARD!", "`7Igm Script Error: Cannot give 2 awards."},
     2},
    {E::kBadAwardSize,
     {"`%AWARD SUBSCRIPT OUT OF RANGE", "`7Igm Script Error: Award must be 1,2,3 or -1,-2,-3"},
     2},
    {E::kBadFightsSize,
     {"`%AWARD SUBSCRIPT OUT OF RANGE", "`7Igm Script Error: Award must be 1, 2, or 3"},
     2},
    {E::kBadItem,
     {"`%ATTEMPTED TO REFERENCE AN ITEM OUT OF RANGE!",
      "`7Igm Script Error: Item subscript must be in the range of 0 to 18."},
     2},
    {E::kBadLevel,
     {"`%ATTEMPTED TO CHECK FOR A LEVEL OUT OF RANGE!",
      "`7Igm Script Error: Valid Level checks are -1 to -12, and 1 to 12."},
     2},
    {E::kBadHostScript,
     {kBadScriptHeadline, kBadScriptMessage,
      "`7First line should state: `3Zorvane IGM Script: <short-name>"},
     3},
    {E::kScriptMissing,
     {"`%IGM SCRIPT FILE COULD NOT BE OPENED",
      "`7Igm Script Error: Attempted to open an IGM script that is missing or invalid."},
     2},
    {E::kNothingLoaded,
     {"`%ATTEMPTED TO /UNLOAD AN IGM WITHOUT A PRIOR /LOAD:",
      "`7Igm Script Error: Can not unload an IGM script which was not /loaded."},
     2},
    {E::kBadVariable,
     {"`%SUBSCRIPT OUT OF BOUNDS IN REFERENCE TO NUMERIC VARIABLE",
      "`7Igm Script Error: Valid VAL ranges are from VAL1 through VAL9"},
     2},
    {E::kBadOperator,
     {"`%INVALID OPERAND TYPE IN VAL DECLARATION",
      "`7Igm Script Error: Should be numerical operator =, +, -, *, /."},
     2},
    {E::kBadComparison,
     {"`%INVALID OPERAND TYPE IN VAL DECLARATION",
      "`7Igm Script Error: Should be logical operator <, >, <=, >=, =, <>."},
     2},
    {E::kBadString,
     {"`%SUBSCRIPT OUT OF BOUNDS IN REFERENCE TO STRING VARIABLE",
      "`7Igm Script Error: Valid STRING ranges are from 1 to 6."},
     2},
    {E::kLineTooLong,
     {"`%LINE LENGTH EXCEEDS 254 CHARACTERS", "`7Igm Script Error: Line is too long"},
     2},
    {E::kTabInLine,
     {"`%INVALID CHARACTER IN IGM LINE: <TAB> CHARACTER DETECTED",
      "`7Igm Script Error: IGM lines cannot contain any TABs. Use spaces instead."},
     2},
    {E::kReturnWithoutGosub,
     {"`%ATTEMPTED USE OF /RETURN BEFORE /GOSUB DETECTED",
      "`7Igm Script Error: Must have a /gosub before using /return!"},
     2},
    {E::kLoopWithoutLabel,
     {"`%ATTEMPTED USE OF /LOOP BEFORE /LABEL DETECTED",
      "`7Igm Script Error: Must have a /label before using /loop!"},
     2},
    {E::kChoiceBeforeLabel,
     {"`%ATTEMPTED USE OF /CHOICE BEFORE /LABEL DETECTED",
      "`7Igm Script Error: Before using /choice, you must have a /label.", kLabelLine3,
      kLabelLine4},
     4},
    {E::kInputBeforeLabel,
     {"`%ATTEMPTED USE OF /INPUT BEFORE /LABEL DETECTED",
      "`7Igm Script Error: Before using /input, you must have a /label.", kLabelLine3, kLabelLine4},
     4},
    {E::kBadCopy,
     {"`%SUBSCRIPT OUT OF BOUNDS IN REFERENCE TO /COPY COMMAND",
      "`7Igm Script Error: Valid X and Y values are from 1 to 6."},
     2},
    {E::kMidWithoutComma,
     {"`%SYNTAX ERROR IN /MID COMMAND: COMMA IS MISSING!",
      "`7Igm Script Error: Syntax must be /MID(x),(len)."},
     2},
    {E::kBadMidSize,
     {"`%INVALID SIZE DECLARATION IN /MID COMMAND",
      "`7Offset and length must be from 1 to 25 inclusive."},
     2},
    {E::kBadGemCount,
     {"`%ATTEMPTED TO AWARD INVALID GEM AMOUNT!",
      "`7Igm Script Error: Gem subscript must be 1, 2, or 3."},
     2},
    {E::kBadCharm,
     {"`%ATTEMPTED TO AWARD INVALID CHARM AMOUNT!",
      "`7Igm Script Error: Chram subscript must be 1, 2, 3, -1, -2, or -3."},
     2},
    {E::kBadLordScript,
     {kBadScriptHeadline, kBadScriptMessage,
      "`7First line should state: `3Lord IGM Script: <short-name>"},
     3},
    {E::kBadWait,
     {"`%ATTEMPTED TO SPECIFY AN INVALID WAIT TIME",
      "`7Igm Script Error: Wait seconds must be from 1 to 20."},
     2},
}};

}  // namespace

// The span and its texts lie in static storage, so a caller may keep them without copying. A code
// without a row, such as kNone, gives an empty span, not an error.
std::span<const std::string_view> ScriptErrorLines(ScriptError error) {
  // Made on the first script error of the visit: a visit without one never
  // touches these pages.
  using Lines = std::array<std::string_view, kMostLines>;
  // The views point at characters inside the rows of kErrorTexts, so they must be taken from the
  // table itself; views made from a local copy of a row would dangle as soon as the copy was gone.
  static const std::array<Lines, kErrorTexts.size()> kViews = [] {
    std::array<Lines, kErrorTexts.size()> views;
    for (size_t i = 0; i < kErrorTexts.size(); ++i) {
      // Copies all four slots, the unused ones as empty views; the count is applied only when the
      // span is made.
      std::copy(kErrorTexts[i].lines.begin(), kErrorTexts[i].lines.end(), views[i].begin());
    }
    return views;
  }();
  for (size_t i = 0; i < kErrorTexts.size(); ++i) {
    // Both tables share the index: row i of kViews was made from row i of kErrorTexts.
    if (kErrorTexts[i].error == error) return {kViews[i].data(), kErrorTexts[i].count};
  }
  return {};
}

// Both limits are inclusive. zeroAllowed matters only when the range spans 0: from -3 to 3 without
// zero, -2 passes while 0 and 4 return the error. Text without a number reads as 0 and is judged
// as 0.
ScriptError CheckNumberAt(std::string_view matchLine, size_t position, size_t count, int16_t low,
                          int16_t high, ScriptError error, bool zeroAllowed) {
  // Rounding comes before the range test, so 3.4 passes as 3 against a high of 3, while 3.5
  // becomes 4 and fails. A number beyond 16 bits, such as 99999, throws Fault here and the given
  // error is not returned.
  const int16_t n = LeadingInt16(Mid(matchLine, position, count));
  if (n < low || n > high || (n == 0 && !zeroAllowed)) return error;
  return ScriptError::kNone;
}

}  // namespace quarn
