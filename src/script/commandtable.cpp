#include "script/commandtable.h"

#include <algorithm>
#include <array>

#include "hostdata/attributes.h"
#include "hostdata/conditions.h"
#include "script/flow.h"
#include "script/loading.h"
#include "script/menus.h"
#include "script/news.h"
#include "script/numeric.h"
#include "script/prompts.h"
#include "script/runner.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "script/strings.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// Row 48: any line beginning with /END that no earlier row took.
void IgnoreLine(DoorSession&) {}

// The host data decides on the line it is given; the engine owns the runner:
// it skips to the end word a failed test names and reports the script errors.
template <hostdata::HostCommand kCommand>
void Reported(DoorSession& session) {
  RunnerState& runner = *session.runner;
  const hostdata::HostOutcome outcome = kCommand(session, runner.matchLine);
  if (!outcome.skipTo.empty()) runner.skipMarker = outcome.skipTo;
  if (outcome.error != ScriptError::kNone) ReportScriptError(session, outcome.error);
}

namespace hd = hostdata;

constexpr MarkerShape EndWord(std::string_view text) { return {MarkerKind::kEndWord, text}; }

constexpr MarkerShape NumberedEnd(std::string_view text, uint8_t at) {
  return {MarkerKind::kNumberedEnd, text, at, 1};
}

constexpr MarkerShape Sections(std::string_view text, uint8_t count) {
  return {MarkerKind::kSections, text, 9, count};
}

constexpr MarkerShape Label(uint8_t at) { return {MarkerKind::kLabel, {}, at}; }

constexpr std::string_view kAfterLabel = "/LABEL";

constexpr std::optional<Dialect> kAny = kAnyDialect;
constexpr Dialect kHost = Dialect::kHost;
constexpr Dialect kLord = Dialect::kLord;

// clang-format off
constexpr std::array<CommandRow, 48> kCommandTable = {{
    {{{{"/CLEAR", ClearCommand}}}, 0, kAny, 0},
    {{{{"/PAUSE", PauseCommand}}}, 0, kAny, 0},
    {{{{"/ANYQUIT", AnyQuitCommand}}}, 0, kAny, 0},
    {{{{"/ABORT", AbortCommand}}}, 0, kAny, 0},
    {{{{"/HALT", HaltCommand}}}, 0, kAny, 0},
    {{{{"/GOTO:", GotoCommand, Label(7)}}}, 0, kAny, 0},
    {{{{"/GOSUB:", GosubCommand, Label(8)}}}, 0, kAny, 0},
    {{{{"/RETURN", ReturnCommand, {}, "/GOSUB:", ScriptError::kReturnWithoutGosub}}}, 0, kAny, 0},
    {{{{"/LABEL", LabelCommand}}}, 0, kAny, 0},
    {{{{"/LOOP", LoopCommand, {}, kAfterLabel, ScriptError::kLoopWithoutLabel}}}, 0, kAny, 0},
    {{{{"/MONEY:", Reported<hd::MoneyCommand>}, {"/EXPER:", Reported<hd::ExperienceCommand>}}},
     8, kAny, 0, hd::AwardSizeCheck},
    {{{{"/FIGHTS:", Reported<hd::FightsCommand>}}}, 9, kAny, 0, hd::FightsCheck},
    {{{{"/REMOVEFIGHT", Reported<hd::RemoveFightCommand>}}}, 0, kAny, 0},
    {{{{"/REMOVEGEM", Reported<hd::RemoveGemCommand>},
       {"/REMOVEHORSE", Reported<hd::RemoveHorseCommand>},
       {"/GIVEHORSE", Reported<hd::GiveHorseCommand>}}}, 0, kLord, 0},
    {{{{"/CHARM:", Reported<hd::CharmCommand>}}}, 8, kLord, 0, hd::CharmCheck},
    {{{{"/GIVEGEMS:", Reported<hd::GiveGemsCommand>}}}, 11, kLord, 0, hd::GemsCheck},
    {{{{"/GIVEITEM:", Reported<hd::GiveItemCommand>}}}, 11, kHost, 0, hd::GiveItemCheck},
    {{{{"/HASHORSE", Reported<hd::HasHorseCommand>, EndWord(hd::kEndHorse)}}}, 0, kLord, 0},
    {{{{"/HASITEM:", Reported<hd::HasItemCommand>, EndWord(hd::kEndItem)}}}, 10, kHost, 0,
     hd::HasItemCheck},
    {{{{"/REMOVEITEM:", Reported<hd::RemoveItemCommand>}}}, 13, kHost, 0, hd::RemoveItemCheck},
    {{{{"/MALE", Reported<hd::MaleCommand>, EndWord(hd::kEndSex)},
       {"/FEMALE", Reported<hd::FemaleCommand>, EndWord(hd::kEndSex)},
       {"/ADULT", Reported<hd::AdultCommand>, EndWord(hd::kEndAdult)}}}, 0, kAny, 0},
    {{{{"/HEALHITS", Reported<hd::HealHitsCommand>}}}, 0, kAny, 0},
    {{{{"/KNIGHT", Reported<hd::KnightCommand>, EndWord(hd::kEndClass)},
       {"/THIEF", Reported<hd::ThiefCommand>, EndWord(hd::kEndClass)},
       {"/MYSTIC", Reported<hd::MysticCommand>, EndWord(hd::kEndClass)}}}, 0, kLord, 0},
    {{{{"/MANIAC", Reported<hd::ManiacCommand>, EndWord(hd::kEndClass)},
       {"/DEPRESS", Reported<hd::DepressCommand>, EndWord(hd::kEndClass)},
       {"/PARANOID", Reported<hd::ParanoidCommand>, EndWord(hd::kEndClass)}}}, 0, kHost, 0},
    {{{{"/HASCHARM:", Reported<hd::HasCharmCommand>, EndWord(hd::kEndCharm)}}}, 11, kLord, 0},
    {{{{"/HASGEMS:", Reported<hd::HasGemsCommand>, EndWord(hd::kEndGems)}}}, 10, kLord, 0},
    {{{{"/LEVEL:", Reported<hd::LevelCommand>, EndWord(hd::kEndLevel)}}}, 8, kAny, 0,
     hd::LevelCheck},
    {{{{"/HASFIGHTS:", Reported<hd::HasFightsCommand>, EndWord(hd::kEndFights)}}}, 12, kAny, 0},
    {{{{"/RANDOM:", RandomCommand, Sections(kRandomSection, 4)},
       {"/CHOICE:", ChoiceCommand, Sections(kChoiceSection, 1), kAfterLabel,
        ScriptError::kChoiceBeforeLabel}}}, 9, kAny, 0},
    {{{{"/LOAD:", LoadCommand}}}, 7, kAny, 0, LoadCheck},
    {{{{"/UNLOAD", UnloadCommand}}}, 0, kAny, 0},
    {{{{"/VAL", ValCommand}}}, 0, kAny, 7, ValCheck},
    {{{{"/IFVAL", IfValCommand, NumberedEnd(kEndVal, 7)}}}, 0, kAny, 9, IfValCheck},
    {{{{"/RAND:", RandCommand}}}, 7, kAny, 0},
    {{{{"/NEWS:", NewsTextCommand}}}, 7, kAny, 0},
    {{{{"/NEWSLINE", NewsLineCommand}, {"/NOTIFY", NotifyCommand}}}, 0, kAny, 0},
    {{{{"/STRING1=", SetStringCommand}, {"/STRING2=", SetStringCommand},
       {"/STRING3=", SetStringCommand}, {"/STRING4=", SetStringCommand},
       {"/STRING5=", SetStringCommand}, {"/STRING6=", SetStringCommand}}},
     9, kAny, 0, StringNumberCheck},
    {{{{"/INPUT:", InputCommand, {}, kAfterLabel, ScriptError::kInputBeforeLabel}}}, 8, kAny, 0},
    {{{{"/COPY", CopyCommand}}}, 0, kAny, 9, CopyCheck},
    {{{{"/MID", MidCommand}}}, 7, kAny, 0, MidCheck},
    {{{{"/SAMEAS", SameAsCommand, NumberedEnd(kEndSameAs, 8)}}}, 10, kAny, 0, StringNumberCheck},
    {{{{"/UCASE", UpperCaseCommand}, {"/LCASE", LowerCaseCommand},
       {"/MCASE", MixedCaseCommand}, {"/OCASE", OddCaseCommand}}}, 7, kAny, 0, ReshapeCheck},
    {{{{"/ALLTRIM", AllTrimCommand}}}, 9, kAny, 0, AllTrimCheck},
    {{{{"/STRIP", StripCommand}}}, 7, kAny, 0, ReshapeCheck},
    {{{{"/WAIT:", WaitCommand}}}, 7, kAny, 0, WaitCheck},
    {{{{"/INSIDE", InsideCommand, NumberedEnd(kEndInside, 8)},
       {"/SAMEND", SameEndCommand, NumberedEnd(kEndSameEnd, 8)},
       {"/SAMETO", SameToCommand, NumberedEnd(kEndSameTo, 8)}}},
     10, kAny, 0, StringNumberCheck},
    {{{{"/NEEDS:", NeedsCommand, EndWord(kEndNeed)}}}, 8, kAny, 0},
    {{{{"/END", IgnoreLine}}}, 0, kAny, 0},
}};
// clang-format on

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommandTable; }

const CommandWord* WordOf(const CommandRow& row, std::string_view matchLine) {
  for (const CommandWord& word : row.words) {
    if (!word.word.empty() && StartsWith(matchLine, word.word)) return &word;
  }
  return nullptr;
}

std::vector<std::string> MarkersOf(const CommandWord& word, std::string_view matchLine) {
  const MarkerShape& shape = word.marker;
  switch (shape.kind) {
    case MarkerKind::kEndWord:
      return {std::string(shape.text)};
    case MarkerKind::kNumberedEnd:
      return {std::string(shape.text) + NumberText(LeadingInt16(Mid(matchLine, shape.at, 1)))};
    case MarkerKind::kSections: {
      const int16_t n = LeadingInt16(Mid(matchLine, shape.at, shape.count));
      std::vector<std::string> markers;
      for (int16_t k = 1; k <= std::max<int16_t>(n, 1); ++k) {
        markers.push_back("/" + NumberText(k) + std::string(shape.text));
      }
      return markers;
    }
    case MarkerKind::kLabel: {
      const std::string_view label = Mid(matchLine, shape.at, kLabelLength);
      if (label.empty()) return {};
      return {std::string(label)};
    }
    case MarkerKind::kNone:
      break;
  }
  return {};
}

bool RowMatches(const CommandRow& row, std::string_view matchLine, Dialect dialect) {
  if (WordOf(row, matchLine) == nullptr) return false;
  if (matchLine.size() < static_cast<size_t>(row.minLength)) return false;
  return !row.dialect.has_value() || row.dialect == dialect;
}

const CommandRow* FindCommand(std::string_view matchLine, Dialect dialect) {
  for (const CommandRow& row : kCommandTable) {
    if (RowMatches(row, matchLine, dialect)) return &row;
  }
  return nullptr;
}

bool RunCommand(DoorSession& session) {
  const RunnerState& runner = *session.runner;
  const CommandRow* row = FindCommand(runner.matchLine, runner.scriptDialect);
  if (row == nullptr) return false;
  if (runner.matchLine.size() >= static_cast<size_t>(row->ignoreBelow)) {
    WordOf(*row, runner.matchLine)->handler(session);
  }
  return true;
}

}  // namespace quarn::script
