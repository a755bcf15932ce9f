#include "script/scripterror.h"

#include <array>
#include <string>

#include "door/colourout.h"
#include "door/input.h"
#include "door/sessionend.h"
#include "door/visitlog.h"
#include "script/floormenu.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// Code 14 has the floor menu's own report and no lines here.
constexpr int16_t kControlFileError = 14;

struct ErrorText {
  int16_t code;
  std::array<std::string_view, 4> lines;
  size_t count;
};

constexpr std::string_view kBadScriptHeadline =
    "`%ATTEMPTED TO OPEN AN INVALID OR NON-REFERENCING SCRIPT FILE";
constexpr std::string_view kBadScriptMessage =
    "`7Igm Script Error: Check IGM script declaration at line #1.";
constexpr std::string_view kLabelLine3 =
    "`7                  Otherwise if the user presses `%? `7to re-show";
constexpr std::string_view kLabelLine4 =
    "`7                  the menu, where does it loop back to??";

constexpr std::array<ErrorText, 25> kErrorTexts = {{
    {1, {"`%ATTEMPTED TO GIVE A SECOND AWARD!", "`7Igm Script Error: Cannot give 2 awards."}, 2},
    {2,
     {"`%AWARD SUBSCRIPT OUT OF RANGE", "`7Igm Script Error: Award must be 1,2,3 or -1,-2,-3"},
     2},
    {3, {"`%AWARD SUBSCRIPT OUT OF RANGE", "`7Igm Script Error: Award must be 1, 2, or 3"}, 2},
    {4,
     {"`%ATTEMPTED TO REFERENCE AN ITEM OUT OF RANGE!",
      "`7Igm Script Error: Item subscript must be in the range of 0 to 18."},
     2},
    {5,
     {"`%ATTEMPTED TO CHECK FOR A LEVEL OUT OF RANGE!",
      "`7Igm Script Error: Valid Level checks are -1 to -12, and 1 to 12."},
     2},
    {6,
     {kBadScriptHeadline, kBadScriptMessage,
      "`7First line should state: `3Zorvane IGM Script: <short-name>"},
     3},
    {8,
     {"`%IGM SCRIPT FILE COULD NOT BE OPENED",
      "`7Igm Script Error: Attempted to open an IGM script that is missing or invalid."},
     2},
    {9,
     {"`%ATTEMPTED TO /UNLOAD AN IGM WITHOUT A PRIOR /LOAD:",
      "`7Igm Script Error: Can not unload an IGM script which was not /loaded."},
     2},
    {10,
     {"`%SUBSCRIPT OUT OF BOUNDS IN REFERENCE TO NUMERIC VARIABLE",
      "`7Igm Script Error: Valid VAL ranges are from VAL1 through VAL9"},
     2},
    {11,
     {"`%INVALID OPERAND TYPE IN VAL DECLARATION",
      "`7Igm Script Error: Should be numerical operator =, +, -, *, /."},
     2},
    {12,
     {"`%INVALID OPERAND TYPE IN VAL DECLARATION",
      "`7Igm Script Error: Should be logical operator <, >, <=, >=, =, <>."},
     2},
    {13,
     {"`%SUBSCRIPT OUT OF BOUNDS IN REFERENCE TO STRING VARIABLE",
      "`7Igm Script Error: Valid STRING ranges are from 1 to 6."},
     2},
    {15, {"`%LINE LENGTH EXCEEDS 254 CHARACTERS", "`7Igm Script Error: Line is too long"}, 2},
    {16,
     {"`%INVALID CHARACTER IN IGM LINE: <TAB> CHARACTER DETECTED",
      "`7Igm Script Error: IGM lines cannot contain any TABs. Use spaces instead."},
     2},
    {17,
     {"`%ATTEMPTED USE OF /RETURN BEFORE /GOSUB DETECTED",
      "`7Igm Script Error: Must have a /gosub before using /return!"},
     2},
    {18,
     {"`%ATTEMPTED USE OF /LOOP BEFORE /LABEL DETECTED",
      "`7Igm Script Error: Must have a /label before using /loop!"},
     2},
    {19,
     {"`%ATTEMPTED USE OF /CHOICE BEFORE /LABEL DETECTED",
      "`7Igm Script Error: Before using /choice, you must have a /label.", kLabelLine3,
      kLabelLine4},
     4},
    {20,
     {"`%ATTEMPTED USE OF /INPUT BEFORE /LABEL DETECTED",
      "`7Igm Script Error: Before using /input, you must have a /label.", kLabelLine3, kLabelLine4},
     4},
    {21,
     {"`%SUBSCRIPT OUT OF BOUNDS IN REFERENCE TO /COPY COMMAND",
      "`7Igm Script Error: Valid X and Y values are from 1 to 6."},
     2},
    {22,
     {"`%SYNTAX ERROR IN /MID COMMAND: COMMA IS MISSING!",
      "`7Igm Script Error: Syntax must be /MID(x),(len)."},
     2},
    {23,
     {"`%INVALID SIZE DECLARATION IN /MID COMMAND",
      "`7Offset and length must be from 1 to 25 inclusive."},
     2},
    {24,
     {"`%ATTEMPTED TO AWARD INVALID GEM AMOUNT!",
      "`7Igm Script Error: Gem subscript must be 1, 2, or 3."},
     2},
    {25,
     {"`%ATTEMPTED TO AWARD INVALID CHARM AMOUNT!",
      "`7Igm Script Error: Chram subscript must be 1, 2, 3, -1, -2, or -3."},
     2},
    {27,
     {kBadScriptHeadline, kBadScriptMessage,
      "`7First line should state: `3Lord IGM Script: <short-name>"},
     3},
    {28,
     {"`%ATTEMPTED TO SPECIFY AN INVALID WAIT TIME",
      "`7Igm Script Error: Wait seconds must be from 1 to 20."},
     2},
}};

}  // namespace

std::span<const std::string_view> ScriptErrorLines(int16_t code) {
  for (const ErrorText& text : kErrorTexts) {
    if (text.code == code) return std::span<const std::string_view>(text.lines.data(), text.count);
  }
  return {};
}

void ReportScriptError(DoorSession& session, int16_t code) {
  door::NoteVisitEnd(session, door::VisitEnd::kScriptError,
                     "code=" + NumberText(code) +
                         " script=" + door::QuotedValue(session.runner.currentScript) +
                         " line=" + NumberText(session.runner.lineCounter - 1));
  if (code == kControlFileError) ReportControlFileError(session);
  for (std::string_view line : ScriptErrorLines(code)) {
    door::ColourOut(session, std::string(line) + kLineBreak);
  }
  const RunnerState& runner = session.runner;
  door::ColourOut(session, "`3Script file: " + runner.currentScript + " -- Approximate Line #" +
                               NumberText(runner.lineCounter - 1) + kLineBreak);
  door::ColourOut(session,
                  "`3Offending Statement: " + runner.currentLine + kLineBreak + kLineBreak);
  door::ColourOut(session, "`7 [Enter]: ");
  door::ReadCallerLine(session, 1);
  door::EndSession(session);
}

}  // namespace quarn::script
