#include "script/macros.h"

#include <optional>
#include <string>

#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr std::string_view kLordVersionText = "1.XX";
// Macros 1-5: fixed words.
constexpr std::string_view kWordMacros[] = {"square", "silver", "table", "Anna", "perfect"};
// Macros !, @, #, $, %, ^, &, *, ( are VAL1 to VAL9 in this order.
constexpr std::string_view kValMacros = "!@#$%^&*(";

bool IsLord(const DoorSession& session) {
  return session.runner.scriptDialect == kLordDialect;
}

// A host-table name at a 1-based index; "" when the index lies outside it.
std::string TableName(const DoorSession& session, int table, int index) {
  const auto& names = session.tables.names[static_cast<size_t>(table)];
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return std::string();
  return names[static_cast<size_t>(index)];
}

// The value of the two digits at 1-based position `from` ("" reads as 0).
int TwoDigits(std::string_view text, size_t from) {
  int value = 0;
  for (char c : Mid(text, from, 2)) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string DateMacro(DoorSession& session) {
  const std::string date = session.platform.clock->DateText();
  return std::string(Mid(date, 1, 2)) + "/" + std::string(Mid(date, 4, 2)) + "/" +
         std::string(Mid(date, 9, 2));
}

// Macros whose value comes from the caller's record or the award state;
// nothing for any other character.
std::optional<std::string> CallerMacro(DoorSession& session, char macro) {
  const hostdata::PlayerRecord& player = session.player;
  switch (macro) {
    case 'A': return player.playerName;
    case 'B': return IsLord(session) ? "0" : session.host.hostText;
    case 'C': return NumberText(session.awards.lastAward);
    case 'D': return IsLord(session) ? NumberText(session.awards.charm) : player.recordTextD;
    case 'E': return NumberText(player.experience.value);
    case 'F': return NumberText(player.moneyOnHand.value);
    case 'G': return NumberText(player.moneyInBank.value);
    case 'H': return NumberText(player.level);
    case 'I': return TableName(session, 3, player.nameIndexI);
    case 'J': return TableName(session, 1, player.nameIndexJ);
    case 'K': return NumberText(player.fights.value);
    case 'X': return IsLord(session) ? NumberText(session.awards.gems) : std::string();
    default: return std::nullopt;
  }
}

// Macros of the session, the settings, the clock and the script variables.
std::string SessionMacro(DoorSession& session, char macro) {
  const ScriptVariables& vars = session.vars;
  switch (macro) {
    case 'L': return "0";
    case 'M': return std::string(IsLord(session) ? kLordVersionText : kVersionText);
    case 'N': return vars.strings[1];
    case 'O': return vars.strings[2];
    case 'P': return vars.strings[3];
    case 'Q': return NumberText(session.age);
    case 'R': return session.settings.tripsPerDayText;
    case 'S': return NumberText(session.player.tripsUsedToday);
    case 'T': return vars.strings[4];
    case 'U': return vars.strings[5];
    case 'V': return vars.strings[6];
    case 'Y': return DateMacro(session);
    case 'Z': return TwelveHourTime(session.platform.clock->TimeText());
    default: break;
  }
  if (macro >= '1' && macro <= '5') return std::string(kWordMacros[macro - '1']);
  if (const size_t at = kValMacros.find(macro); at != std::string_view::npos) {
    return NumberText(vars.val[at + 1]);
  }
  return std::string();
}

}  // namespace

std::string TwelveHourTime(std::string_view timeText) {
  int hour = TwoDigits(timeText, 1);
  const int minutes = TwoDigits(timeText, 4);
  const char* suffix = " AM";
  if (hour >= 12) {
    suffix = " PM";
    hour -= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = NumberText(hour) + ":";
  if (minutes < 10) text += '0';
  return text + NumberText(minutes) + suffix;
}

std::string MacroValue(DoorSession& session, char macro) {
  const char upper = (macro >= 'a' && macro <= 'z') ? static_cast<char>(macro - 32) : macro;
  if (std::optional<std::string> value = CallerMacro(session, upper)) return *value;
  return SessionMacro(session, upper);
}

std::string ExpandPipeMacros(DoorSession& session, std::string_view line) {
  std::string result;
  bool afterPipe = false;
  for (char c : line) {
    if (afterPipe) {
      result += MacroValue(session, c);
      afterPipe = false;
    } else if (c == '|') {
      afterPipe = true;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace quarn::script
