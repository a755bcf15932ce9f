/*
 * Replaces each pipe character and the one after it with a value from the running session.
 * ExpandPipeMacros scans the line, MacroValue looks the character up in one table, and the entry's
 * function reads the session at that moment, so the same line can give different text later. Some
 * entries depend on the dialect of the running script, which IsLord takes from the runner state.
 * The small helpers above the table guard against bad indexes and reformat the clock's texts.
 */
#include "script/macros.h"

#include <string>

#include "hostdata/state.h"
#include "platform/platform.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr std::string_view kLordVersionText = "1.XX";

bool IsLord(const DoorSession& session) { return session.runner->scriptDialect == Dialect::kLord; }

// A host-table name at a 1-based index; "" when the index lies outside it.
std::string TableName(const DoorSession& session, int table, int index) {
  const auto& names = session.tables.names[static_cast<size_t>(table)];
  // The index is used as a subscript without shifting: in a table of three elements 2 is the
  // highest that gives a name, and 3 gives "". The table number itself is not checked.
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return std::string();
  return names[static_cast<size_t>(index)];
}

// The value of the two digits at 1-based position `from` ("" reads as 0).
int TwoDigits(std::string_view text, size_t from) {
  int value = 0;
  for (char c : Mid(text, from, 2)) {
    // Stops at the first character that is no digit, so "9:" gives 9 while " 9" gives 0.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string DateMacro(DoorSession& session) {
  const std::string date = session.platform.clock->DateText();
  // Takes characters 1-2, 4-5 and 9-10 and puts its own slashes between them, which drops the
  // century: "03-15-1994" becomes "03/15/94".
  return std::string(Mid(date, 1, 2)) + "/" + std::string(Mid(date, 4, 2)) + "/" +
         std::string(Mid(date, 9, 2));
}

struct Macro {
  char ch;  // upper case
  // A plain function pointer, so the lambdas in the table must not capture anything; all they need
  // comes through the session.
  std::string (*value)(DoorSession& session);
};

// Every character that has a macro; the rest expand to nothing.
const Macro kMacros[] = {
    {'A', [](DoorSession& s) { return s.player.playerName; }},
    {'B', [](DoorSession& s) { return IsLord(s) ? std::string("0") : s.host.hostText; }},
    {'C', [](DoorSession& s) { return NumberText(s.awards.lastAward); }},
    {'D',
     [](DoorSession& s) { return IsLord(s) ? NumberText(s.awards.charm) : s.player.recordTextD; }},
    {'E', [](DoorSession& s) { return NumberText(s.player.experience.value); }},
    {'F', [](DoorSession& s) { return NumberText(s.player.moneyOnHand.value); }},
    {'G', [](DoorSession& s) { return NumberText(s.player.moneyInBank.value); }},
    {'H', [](DoorSession& s) { return NumberText(s.player.level); }},
    {'I', [](DoorSession& s) { return TableName(s, 3, s.player.nameIndexI); }},
    {'J', [](DoorSession& s) { return TableName(s, 1, s.player.nameIndexJ); }},
    {'K', [](DoorSession& s) { return NumberText(s.player.fights.value); }},
    {'L', [](DoorSession&) { return std::string("0"); }},
    {'M', [](DoorSession& s) { return std::string(IsLord(s) ? kLordVersionText : kVersionText); }},
    {'N', [](DoorSession& s) { return s.vars->strings[1]; }},
    {'O', [](DoorSession& s) { return s.vars->strings[2]; }},
    {'P', [](DoorSession& s) { return s.vars->strings[3]; }},
    {'Q', [](DoorSession& s) { return NumberText(s.age); }},
    {'R', [](DoorSession& s) { return s.settings.tripsPerDayText; }},
    {'S', [](DoorSession& s) { return NumberText(s.player.tripsUsedToday); }},
    {'T', [](DoorSession& s) { return s.vars->strings[4]; }},
    {'U', [](DoorSession& s) { return s.vars->strings[5]; }},
    {'V', [](DoorSession& s) { return s.vars->strings[6]; }},
    {'X', [](DoorSession& s) { return IsLord(s) ? NumberText(s.awards.gems) : std::string(); }},
    {'Y', DateMacro},
    {'Z', [](DoorSession& s) { return TwelveHourTime(s.platform.clock->TimeText()); }},
    {'1', [](DoorSession&) { return std::string("square"); }},
    {'2', [](DoorSession&) { return std::string("silver"); }},
    {'3', [](DoorSession&) { return std::string("table"); }},
    {'4', [](DoorSession&) { return std::string("Anna"); }},
    {'5', [](DoorSession&) { return std::string("perfect"); }},
    {'!', [](DoorSession& s) { return NumberText(s.vars->val[1]); }},
    {'@', [](DoorSession& s) { return NumberText(s.vars->val[2]); }},
    {'#', [](DoorSession& s) { return NumberText(s.vars->val[3]); }},
    {'$', [](DoorSession& s) { return NumberText(s.vars->val[4]); }},
    {'%', [](DoorSession& s) { return NumberText(s.vars->val[5]); }},
    {'^', [](DoorSession& s) { return NumberText(s.vars->val[6]); }},
    {'&', [](DoorSession& s) { return NumberText(s.vars->val[7]); }},
    {'*', [](DoorSession& s) { return NumberText(s.vars->val[8]); }},
    {'(', [](DoorSession& s) { return NumberText(s.vars->val[9]); }},
};

}  // namespace

// Expects the hour in characters 1-2 and the minutes in 4-5. "13:05" gives hour 1, minutes 5 and
// the PM suffix; seconds, if present, are ignored.
std::string TwelveHourTime(std::string_view timeText) {
  int hour = TwoDigits(timeText, 1);
  const int minutes = TwoDigits(timeText, 4);
  const char* suffix = " AM";
  if (hour >= 12) {
    suffix = " PM";
    hour -= 12;
    // Noon has just become 0 through the subtraction, so "12:30" needs its 12 back.
    if (hour == 0) hour = 12;
  }
  std::string text = NumberText(hour) + ":";
  // Keeps the minutes at two digits: 5 is written as 05.
  if (minutes < 10) text += '0';
  return text + NumberText(minutes) + suffix;
}

std::string MacroValue(DoorSession& session, char macro) {
  // Folds only a to z, which lie 32 above their capitals in ASCII; digits and signs are looked up
  // as they are. A table entry in lower case could therefore never match.
  const char upper = (macro >= 'a' && macro <= 'z') ? static_cast<char>(macro - 32) : macro;
  for (const Macro& entry : kMacros) {
    if (entry.ch == upper) return entry.value(session);
  }
  // An unknown character is no error: it disappears together with its pipe.
  return std::string();
}

std::string ExpandPipeMacros(DoorSession& session, std::string_view line) {
  std::string result;
  bool afterPipe = false;
  for (char c : line) {
    if (afterPipe) {
      // The value goes straight into the result and is not scanned again, so a pipe inside a
      // player name or a script string is kept as text and starts no further macro.
      result += MacroValue(session, c);
      afterPipe = false;
    } else if (c == '|') {
      // The pipe itself is never copied. "a|1b" becomes "asquareb", "||" gives nothing because the
      // second pipe is looked up as a macro character without an entry, and a pipe at the end of
      // the line is dropped.
      afterPipe = true;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace quarn::script
