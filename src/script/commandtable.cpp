#include "script/commandtable.h"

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
#include "script/strings.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// Row 48: any line beginning with /END that no earlier row took.
void IgnoreLine(DoorSession&) {}

// The host data names its script errors; the engine reports them.
template <hostdata::HostCommand kCommand>
void Reported(DoorSession& session) {
  const ScriptError error = kCommand(session);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
}

namespace hd = hostdata;

constexpr int16_t kAny = kAnyDialect;
constexpr int16_t kHost = kHostDialect;
constexpr int16_t kLord = kLordDialect;

// clang-format off
constexpr std::array<CommandRow, 48> kCommandTable = {{
    {{{{"/CLEAR", ClearCommand}}}, 0, kAny, 0},
    {{{{"/PAUSE", PauseCommand}}}, 0, kAny, 0},
    {{{{"/ANYQUIT", AnyQuitCommand}}}, 0, kAny, 0},
    {{{{"/ABORT", AbortCommand}}}, 0, kAny, 0},
    {{{{"/HALT", HaltCommand}}}, 0, kAny, 0},
    {{{{"/GOTO:", GotoCommand}}}, 0, kAny, 0},
    {{{{"/GOSUB:", GosubCommand}}}, 0, kAny, 0},
    {{{{"/RETURN", ReturnCommand}}}, 0, kAny, 0},
    {{{{"/LABEL", LabelCommand}}}, 0, kAny, 0},
    {{{{"/LOOP", LoopCommand}}}, 0, kAny, 0},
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
    {{{{"/HASHORSE", Reported<hd::HasHorseCommand>}}}, 0, kLord, 0},
    {{{{"/HASITEM:", Reported<hd::HasItemCommand>}}}, 10, kHost, 0, hd::HasItemCheck},
    {{{{"/REMOVEITEM:", Reported<hd::RemoveItemCommand>}}}, 13, kHost, 0, hd::RemoveItemCheck},
    {{{{"/MALE", Reported<hd::MaleCommand>}, {"/FEMALE", Reported<hd::FemaleCommand>},
       {"/ADULT", Reported<hd::AdultCommand>}}}, 0, kAny, 0},
    {{{{"/HEALHITS", Reported<hd::HealHitsCommand>}}}, 0, kAny, 0},
    {{{{"/KNIGHT", Reported<hd::KnightCommand>}, {"/THIEF", Reported<hd::ThiefCommand>},
       {"/MYSTIC", Reported<hd::MysticCommand>}}}, 0, kLord, 0},
    {{{{"/MANIAC", Reported<hd::ManiacCommand>}, {"/DEPRESS", Reported<hd::DepressCommand>},
       {"/PARANOID", Reported<hd::ParanoidCommand>}}}, 0, kHost, 0},
    {{{{"/HASCHARM:", Reported<hd::HasCharmCommand>}}}, 11, kLord, 0},
    {{{{"/HASGEMS:", Reported<hd::HasGemsCommand>}}}, 10, kLord, 0},
    {{{{"/LEVEL:", Reported<hd::LevelCommand>}}}, 8, kAny, 0, hd::LevelCheck},
    {{{{"/HASFIGHTS:", Reported<hd::HasFightsCommand>}}}, 12, kAny, 0},
    {{{{"/RANDOM:", RandomCommand}, {"/CHOICE:", ChoiceCommand}}}, 9, kAny, 0},
    {{{{"/LOAD:", LoadCommand}}}, 7, kAny, 0, LoadCheck},
    {{{{"/UNLOAD", UnloadCommand}}}, 0, kAny, 0},
    {{{{"/VAL", ValCommand}}}, 0, kAny, 7, ValCheck},
    {{{{"/IFVAL", IfValCommand}}}, 0, kAny, 9, IfValCheck},
    {{{{"/RAND:", RandCommand}}}, 7, kAny, 0},
    {{{{"/NEWS:", NewsTextCommand}}}, 7, kAny, 0},
    {{{{"/NEWSLINE", NewsLineCommand}, {"/NOTIFY", NotifyCommand}}}, 0, kAny, 0},
    {{{{"/STRING1=", SetStringCommand}, {"/STRING2=", SetStringCommand},
       {"/STRING3=", SetStringCommand}, {"/STRING4=", SetStringCommand},
       {"/STRING5=", SetStringCommand}, {"/STRING6=", SetStringCommand}}},
     9, kAny, 0, StringNumberCheck},
    {{{{"/INPUT:", InputCommand}}}, 8, kAny, 0},
    {{{{"/COPY", CopyCommand}}}, 0, kAny, 9, CopyCheck},
    {{{{"/MID", MidCommand}}}, 7, kAny, 0, MidCheck},
    {{{{"/SAMEAS", SameAsCommand}}}, 10, kAny, 0, StringNumberCheck},
    {{{{"/UCASE", UpperCaseCommand}, {"/LCASE", LowerCaseCommand},
       {"/MCASE", MixedCaseCommand}, {"/OCASE", OddCaseCommand}}}, 7, kAny, 0, ReshapeCheck},
    {{{{"/ALLTRIM", AllTrimCommand}}}, 9, kAny, 0, AllTrimCheck},
    {{{{"/STRIP", StripCommand}}}, 7, kAny, 0, ReshapeCheck},
    {{{{"/WAIT:", WaitCommand}}}, 7, kAny, 0, WaitCheck},
    {{{{"/INSIDE", InsideCommand}, {"/SAMEND", SameEndCommand}, {"/SAMETO", SameToCommand}}},
     10, kAny, 0, StringNumberCheck},
    {{{{"/NEEDS:", NeedsCommand}}}, 8, kAny, 0},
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

bool RowMatches(const CommandRow& row, std::string_view matchLine, int16_t dialect) {
  if (WordOf(row, matchLine) == nullptr) return false;
  if (matchLine.size() < static_cast<size_t>(row.minLength)) return false;
  return row.dialect == kAnyDialect || row.dialect == dialect;
}

const CommandRow* FindCommand(std::string_view matchLine, int16_t dialect) {
  for (const CommandRow& row : kCommandTable) {
    if (RowMatches(row, matchLine, dialect)) return &row;
  }
  return nullptr;
}

bool RunCommand(DoorSession& session) {
  const RunnerState& runner = session.runner;
  const CommandRow* row = FindCommand(runner.matchLine, runner.scriptDialect);
  if (row == nullptr) return false;
  if (runner.matchLine.size() >= static_cast<size_t>(row->ignoreBelow)) {
    WordOf(*row, runner.matchLine)->handler(session);
  }
  return true;
}

}  // namespace quarn::script
