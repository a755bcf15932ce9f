/*
 * Maps a script line to the code that runs it, through a constant table of command words searched
 * from the top. FindCommand picks the first row that accepts the upper-case match line in the
 * current dialect, and RunCommand then calls the handler of the word that begins the line.
 * Handlers and number checks are stored in the rows as small indexes into two compile-time lists,
 * and the two call operators near the end turn an index back into a call. MarkersOf works out from
 * the same rows which skip markers a line can set, without running it. Row order matters, since
 * the short end word at the bottom would take longer words placed after it.
 */
#include "script/commandtable.h"

#include <algorithm>
#include <type_traits>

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

// The end-word row: any line beginning with /END that no earlier row took.
void IgnoreLine(DoorSession&) {}

// The host data decides on the line it is given; the engine owns the runner:
// it skips to the end word a failed test names and reports the script errors.
template <hostdata::HostCommand kCommand>
void Reported(DoorSession& session) {
  // The session's runner must be set before a handler is called, as it is dereferenced without a
  // test.
  RunnerState& runner = *session.runner;
  // The host command is a template argument, so each one gets its own function with the plain
  // CommandHandler signature and can stand in the handler list like the engine's own commands.
  const hostdata::HostOutcome outcome = kCommand(session, runner.matchLine);
  // An empty skipTo means there is nothing to skip. The marker is then left as it was, not
  // cleared.
  if (!outcome.skipTo.empty()) runner.skipMarker = outcome.skipTo;
  // The marker and the error are handled independently, so an outcome that carries both has its
  // marker stored before the error is reported.
  if (outcome.error != ScriptError::kNone) ReportScriptError(session, outcome.error);
}

namespace hd = hostdata;

// For blocks with one fixed end line, such as /HASHORSE. The position and count stay 0, because
// MarkersOf returns the text whatever else the line holds.
consteval MarkerShape EndWord(std::string_view text) { return {MarkerKind::kEndWord, text}; }

// For blocks whose end line repeats the number of the opener. The position is counted from 1 and
// is the one just after the word: /IFVAL has six characters, so its digit is at 7, while /SAMEAS
// has seven and its digit is at 8.
consteval MarkerShape NumberedEnd(std::string_view text, uint8_t at) {
  return {MarkerKind::kNumberedEnd, text, at, 1};
}

// The number of sections is read from position 9, which fits because /RANDOM: and /CHOICE: both
// have eight characters. A word of another length would need its own position. The count says how
// many characters may belong to the number: four for /RANDOM:, one for /CHOICE:.
consteval MarkerShape Sections(std::string_view text, uint8_t count) {
  return {MarkerKind::kSections, text, 9, count};
}

// The text stays empty because the marker comes from the line itself. The label starts right after
// the colon, at 7 for /GOTO: and at 8 for /GOSUB:.
consteval MarkerShape Label(uint8_t at) { return {MarkerKind::kLabel, {}, at}; }

// Shared by /LOOP, /CHOICE: and /INPUT:. It must stay a word that the table itself takes, since
// the partner command can be looked up by this text.
constexpr std::string_view kAfterLabel = "/LABEL";

// An empty type that carries a function in its name. Two of these are the same type exactly when
// they name the same function, which lets PlaceOf compare types instead of pointers.
template <auto kFunction>
struct Named {};

// Functions of one type, each once, by their places from 1 (0 is none). A
// place is found by the function's name at compile time, never by comparing
// addresses, which instrumented builds cannot do there.
template <typename Function, Function... kFunctions>
struct Listed {
  // The null entry at index 0 shifts the functions to 1 and up, so a default reference with place
  // 0 means none. In the handler list ClearCommand is at 1 and PauseCommand at 2.
  static constexpr Function kAt[] = {nullptr, kFunctions...};
  // Places are kept in a uint8_t. With the null entry at 0, places 1 to 255 are left, so a list
  // can hold at most 255 functions.
  static_assert(sizeof...(kFunctions) < 256);

  // Walks the list with a comma fold, which runs strictly from left to right, so the counter
  // matches the position in kAt. For AnyQuitCommand the counter reaches 3 when the types agree,
  // and 3 is kept through the rest of the walk.
  template <Function kFunction>
  static consteval uint8_t PlaceOf() {
    uint8_t place = 0;
    uint8_t i = 0;
    ((++i, place = std::is_same_v<Named<kFunction>, Named<kFunctions>> ? i : place), ...);
    // Place 0 after the walk means no entry agreed. A throw cannot be part of a constant
    // evaluation, so reaching it stops the build instead of giving a reference to the null entry.
    if (place == 0) throw "a function of the command table missing from its list";
    return place;
  }
};

// Every handler and number check of the table.
// clang-format off
using Handlers = Listed<CommandHandler,
    ClearCommand, PauseCommand, AnyQuitCommand, AbortCommand, HaltCommand, GotoCommand,
    GosubCommand, ReturnCommand, LabelCommand, LoopCommand,
    Reported<hd::MoneyCommand>, Reported<hd::ExperienceCommand>, Reported<hd::FightsCommand>,
    Reported<hd::RemoveFightCommand>, Reported<hd::RemoveGemCommand>,
    Reported<hd::RemoveHorseCommand>, Reported<hd::GiveHorseCommand>, Reported<hd::CharmCommand>,
    Reported<hd::GiveGemsCommand>, Reported<hd::GiveItemCommand>, Reported<hd::HasHorseCommand>,
    Reported<hd::HasItemCommand>, Reported<hd::RemoveItemCommand>, Reported<hd::MaleCommand>,
    Reported<hd::FemaleCommand>, Reported<hd::AdultCommand>, Reported<hd::HealHitsCommand>,
    Reported<hd::KnightCommand>, Reported<hd::ThiefCommand>, Reported<hd::MysticCommand>,
    Reported<hd::ManiacCommand>, Reported<hd::DepressCommand>, Reported<hd::ParanoidCommand>,
    Reported<hd::HasCharmCommand>, Reported<hd::HasGemsCommand>, Reported<hd::LevelCommand>,
    Reported<hd::HasFightsCommand>,
    RandomCommand, ChoiceCommand, LoadCommand, UnloadCommand, ValCommand, IfValCommand,
    RandCommand, NewsTextCommand, NewsLineCommand, NotifyCommand, SetStringCommand, InputCommand,
    CopyCommand, MidCommand, SameAsCommand, UpperCaseCommand, LowerCaseCommand, MixedCaseCommand,
    OddCaseCommand, AllTrimCommand, StripCommand, WaitCommand, InsideCommand, SameEndCommand,
    SameToCommand, NeedsCommand, IgnoreLine>;
using NumberChecks = Listed<NumberCheck,
    hd::AwardSizeCheck, hd::FightsCheck, hd::CharmCheck, hd::GemsCheck,
    hd::GiveItemCheck, hd::HasItemCheck, hd::RemoveItemCheck, hd::LevelCheck, LoadCheck, ValCheck,
    IfValCheck, StringNumberCheck, CopyCheck, MidCheck, ReshapeCheck, AllTrimCheck, WaitCheck>;
// clang-format on

// A row's handler and number check, as the table names them.
template <CommandHandler kHandler>
constexpr HandlerRef Run{Handlers::PlaceOf<kHandler>()};
// Works on the second list, whose places are unrelated to those of the handlers: Checks<LoadCheck>
// holds 9, the ninth entry of NumberChecks.
template <NumberCheck kCheck>
constexpr NumberCheckRef Checks{NumberChecks::PlaceOf<kCheck>()};

// Short forms for the rows. A row that names neither dialect keeps the empty optional and is open
// to both.
constexpr Dialect kHost = Dialect::kHost;
constexpr Dialect kLord = Dialect::kLord;

// The usual rule for words that hand out something. The two exceptions are written out in their
// rows: /REMOVEITEM: is refused after an award without being one, and /HEALHITS counts as one
// without being refused.
constexpr AwardRule kAward = AwardRule::kAward;

// The rows in the order the runner tests them; each names only what differs
// from a plain row (any dialect, no length condition, nothing ignored).
constexpr CommandRow kCommandTable[] = {
    {.words = {{{.word = "/CLEAR", .handler = Run<ClearCommand>}}}},
    {.words = {{{.word = "/PAUSE", .handler = Run<PauseCommand>}}}},
    {.words = {{{.word = "/ANYQUIT", .handler = Run<AnyQuitCommand>}}}},
    {.words = {{{.word = "/ABORT", .handler = Run<AbortCommand>, .flow = Flow::kEnds}}}},
    {.words = {{{.word = "/HALT", .handler = Run<HaltCommand>, .flow = Flow::kEnds}}}},
    {.words = {{{.word = "/GOTO:", .handler = Run<GotoCommand>, .marker = Label(7)}}}},
    {.words = {{{.word = "/GOSUB:",
                 .handler = Run<GosubCommand>,
                 .marker = Label(8),
                 .flow = Flow::kGosub}}}},
    {.words = {{{.word = "/RETURN",
                 .handler = Run<ReturnCommand>,
                 .after = "/GOSUB:",
                 .without = ScriptError::kReturnWithoutGosub,
                 .flow = Flow::kReturn}}}},
    {.words = {{{.word = "/LABEL", .handler = Run<LabelCommand>, .flow = Flow::kLabel}}}},
    {.words = {{{.word = "/LOOP",
                 .handler = Run<LoopCommand>,
                 .after = kAfterLabel,
                 .without = ScriptError::kLoopWithoutLabel,
                 .flow = Flow::kLoop}}}},
    {.words =
         {{{.word = "/MONEY:", .handler = Run<Reported<hd::MoneyCommand>>, .award = kAward},
           {.word = "/EXPER:", .handler = Run<Reported<hd::ExperienceCommand>>, .award = kAward}}},
     .minLength = 8,
     .numberCheck = Checks<hd::AwardSizeCheck>},
    {.words =
         {{{.word = "/FIGHTS:", .handler = Run<Reported<hd::FightsCommand>>, .award = kAward}}},
     .minLength = 9,
     .numberCheck = Checks<hd::FightsCheck>},
    {.words = {{{.word = "/REMOVEFIGHT", .handler = Run<Reported<hd::RemoveFightCommand>>}}}},
    {.words = {{{.word = "/REMOVEGEM", .handler = Run<Reported<hd::RemoveGemCommand>>},
                {.word = "/REMOVEHORSE",
                 .handler = Run<Reported<hd::RemoveHorseCommand>>,
                 .award = kAward},
                {.word = "/GIVEHORSE",
                 .handler = Run<Reported<hd::GiveHorseCommand>>,
                 .award = kAward}}},
     .dialect = kLord},
    {.words = {{{.word = "/CHARM:", .handler = Run<Reported<hd::CharmCommand>>, .award = kAward}}},
     .minLength = 8,
     .dialect = kLord,
     .numberCheck = Checks<hd::CharmCheck>},
    {.words =
         {{{.word = "/GIVEGEMS:", .handler = Run<Reported<hd::GiveGemsCommand>>, .award = kAward}}},
     .minLength = 11,
     .dialect = kLord,
     .numberCheck = Checks<hd::GemsCheck>},
    {.words =
         {{{.word = "/GIVEITEM:", .handler = Run<Reported<hd::GiveItemCommand>>, .award = kAward}}},
     .minLength = 11,
     .dialect = kHost,
     .numberCheck = Checks<hd::GiveItemCheck>},
    {.words = {{{.word = "/HASHORSE",
                 .handler = Run<Reported<hd::HasHorseCommand>>,
                 .marker = EndWord(hd::kEndHorse)}}},
     .dialect = kLord},
    {.words = {{{.word = "/HASITEM:",
                 .handler = Run<Reported<hd::HasItemCommand>>,
                 .marker = EndWord(hd::kEndItem)}}},
     .minLength = 10,
     .dialect = kHost,
     .numberCheck = Checks<hd::HasItemCheck>},
    {.words = {{{.word = "/REMOVEITEM:",
                 .handler = Run<Reported<hd::RemoveItemCommand>>,
                 .award = AwardRule::kRefusedAfter}}},
     .minLength = 13,
     .dialect = kHost,
     .numberCheck = Checks<hd::RemoveItemCheck>},
    {.words = {{{.word = "/MALE",
                 .handler = Run<Reported<hd::MaleCommand>>,
                 .marker = EndWord(hd::kEndSex),
                 .reads = Reads::kSexLetter,
                 .letter = 'M'},
                {.word = "/FEMALE",
                 .handler = Run<Reported<hd::FemaleCommand>>,
                 .marker = EndWord(hd::kEndSex),
                 .reads = Reads::kSexLetter,
                 .letter = 'F'},
                {.word = "/ADULT",
                 .handler = Run<Reported<hd::AdultCommand>>,
                 .marker = EndWord(hd::kEndAdult)}}}},
    {.words = {{{.word = "/HEALHITS",
                 .handler = Run<Reported<hd::HealHitsCommand>>,
                 .award = AwardRule::kCountsAsAward}}}},
    {.words = {{{.word = "/KNIGHT",
                 .handler = Run<Reported<hd::KnightCommand>>,
                 .marker = EndWord(hd::kEndClass),
                 .reads = Reads::kClassLetter,
                 .letter = 'K'},
                {.word = "/THIEF",
                 .handler = Run<Reported<hd::ThiefCommand>>,
                 .marker = EndWord(hd::kEndClass),
                 .reads = Reads::kClassLetter,
                 .letter = 'T'},
                {.word = "/MYSTIC",
                 .handler = Run<Reported<hd::MysticCommand>>,
                 .marker = EndWord(hd::kEndClass),
                 .reads = Reads::kClassLetter,
                 .letter = 'M'}}},
     .dialect = kLord},
    {.words = {{{.word = "/MANIAC",
                 .handler = Run<Reported<hd::ManiacCommand>>,
                 .marker = EndWord(hd::kEndClass),
                 .reads = Reads::kClassLetter,
                 .letter = 'M'},
                {.word = "/DEPRESS",
                 .handler = Run<Reported<hd::DepressCommand>>,
                 .marker = EndWord(hd::kEndClass),
                 .reads = Reads::kClassLetter,
                 .letter = 'D'},
                {.word = "/PARANOID",
                 .handler = Run<Reported<hd::ParanoidCommand>>,
                 .marker = EndWord(hd::kEndClass),
                 .reads = Reads::kClassLetter,
                 .letter = 'P'}}},
     .dialect = kHost},
    {.words = {{{.word = "/HASCHARM:",
                 .handler = Run<Reported<hd::HasCharmCommand>>,
                 .marker = EndWord(hd::kEndCharm)}}},
     .minLength = 11,
     .dialect = kLord},
    {.words = {{{.word = "/HASGEMS:",
                 .handler = Run<Reported<hd::HasGemsCommand>>,
                 .marker = EndWord(hd::kEndGems)}}},
     .minLength = 10,
     .dialect = kLord},
    {.words = {{{.word = "/LEVEL:",
                 .handler = Run<Reported<hd::LevelCommand>>,
                 .marker = EndWord(hd::kEndLevel),
                 .reads = Reads::kLevel}}},
     .minLength = 8,
     .numberCheck = Checks<hd::LevelCheck>},
    {.words = {{{.word = "/HASFIGHTS:",
                 .handler = Run<Reported<hd::HasFightsCommand>>,
                 .marker = EndWord(hd::kEndFights)}}},
     .minLength = 12},
    {.words = {{{.word = "/RANDOM:",
                 .handler = Run<RandomCommand>,
                 .marker = Sections(kRandomSection, 4)},
                {.word = "/CHOICE:",
                 .handler = Run<ChoiceCommand>,
                 .marker = Sections(kChoiceSection, 1),
                 .after = kAfterLabel,
                 .without = ScriptError::kChoiceBeforeLabel,
                 .flow = Flow::kBackOnQuestion}}},
     .minLength = 9},
    {.words = {{{.word = "/LOAD:",
                 .handler = Run<LoadCommand>,
                 .argument = Argument::kScriptName,
                 .flow = Flow::kLoad}}},
     .minLength = 7,
     .numberCheck = Checks<LoadCheck>},
    {.words = {{{.word = "/UNLOAD", .handler = Run<UnloadCommand>, .flow = Flow::kUnload}}}},
    {.words = {{{.word = "/VAL", .handler = Run<ValCommand>, .setsVariables = true}}},
     .ignoreBelow = 7,
     .numberCheck = Checks<ValCheck>},
    {.words = {{{.word = "/IFVAL",
                 .handler = Run<IfValCommand>,
                 .marker = NumberedEnd(kEndVal, 7),
                 .reads = Reads::kVariable}}},
     .ignoreBelow = 9,
     .numberCheck = Checks<IfValCheck>},
    {.words = {{{.word = "/RAND:", .handler = Run<RandCommand>, .setsVariables = true}}},
     .minLength = 7},
    {.words = {{{.word = "/NEWS:", .handler = Run<NewsTextCommand>}}}, .minLength = 7},
    {.words = {{{.word = "/NEWSLINE", .handler = Run<NewsLineCommand>},
                {.word = "/NOTIFY", .handler = Run<NotifyCommand>}}}},
    {.words = {{{.word = "/STRING1=", .handler = Run<SetStringCommand>},
                {.word = "/STRING2=", .handler = Run<SetStringCommand>},
                {.word = "/STRING3=", .handler = Run<SetStringCommand>},
                {.word = "/STRING4=", .handler = Run<SetStringCommand>},
                {.word = "/STRING5=", .handler = Run<SetStringCommand>},
                {.word = "/STRING6=", .handler = Run<SetStringCommand>}}},
     .minLength = 9,
     .numberCheck = Checks<StringNumberCheck>},
    {.words = {{{.word = "/INPUT:",
                 .handler = Run<InputCommand>,
                 .after = kAfterLabel,
                 .without = ScriptError::kInputBeforeLabel,
                 .flow = Flow::kBackOnQuestion}}},
     .minLength = 8},
    {.words = {{{.word = "/COPY", .handler = Run<CopyCommand>}}},
     .ignoreBelow = 9,
     .numberCheck = Checks<CopyCheck>},
    {.words = {{{.word = "/MID", .handler = Run<MidCommand>}}},
     .minLength = 7,
     .numberCheck = Checks<MidCheck>},
    {.words = {{{.word = "/SAMEAS",
                 .handler = Run<SameAsCommand>,
                 .marker = NumberedEnd(kEndSameAs, 8)}}},
     .minLength = 10,
     .numberCheck = Checks<StringNumberCheck>},
    {.words = {{{.word = "/UCASE", .handler = Run<UpperCaseCommand>},
                {.word = "/LCASE", .handler = Run<LowerCaseCommand>},
                {.word = "/MCASE", .handler = Run<MixedCaseCommand>},
                {.word = "/OCASE", .handler = Run<OddCaseCommand>}}},
     .minLength = 7,
     .numberCheck = Checks<ReshapeCheck>},
    {.words = {{{.word = "/ALLTRIM", .handler = Run<AllTrimCommand>}}},
     .minLength = 9,
     .numberCheck = Checks<AllTrimCheck>},
    {.words = {{{.word = "/STRIP", .handler = Run<StripCommand>}}},
     .minLength = 7,
     .numberCheck = Checks<ReshapeCheck>},
    {.words = {{{.word = "/WAIT:", .handler = Run<WaitCommand>}}},
     .minLength = 7,
     .numberCheck = Checks<WaitCheck>},
    {.words =
         {{{.word = "/INSIDE", .handler = Run<InsideCommand>, .marker = NumberedEnd(kEndInside, 8)},
           {.word = "/SAMEND",
            .handler = Run<SameEndCommand>,
            .marker = NumberedEnd(kEndSameEnd, 8)},
           {.word = "/SAMETO",
            .handler = Run<SameToCommand>,
            .marker = NumberedEnd(kEndSameTo, 8)}}},
     .minLength = 10,
     .numberCheck = Checks<StringNumberCheck>},
    {.words = {{{.word = "/NEEDS:",
                 .handler = Run<NeedsCommand>,
                 .marker = EndWord(kEndNeed),
                 .argument = Argument::kEngineLevel}}},
     .minLength = 8},
    {.words = {{{.word = "/END", .handler = Run<IgnoreLine>}}}, .endWords = true},
};

}  // namespace

// Defined here because the list is local to this file. There is no test for place 0, so the caller
// must compare with nullptr first if the slot may be empty. The handler gets the session and not
// the word, so one that serves several words, as SetStringCommand does for /STRING1= to /STRING6=,
// must tell them apart from the session's line.
void HandlerRef::operator()(DoorSession& session) const { Handlers::kAt[place_](session); }

// Judges a line from its text alone, with no session. RunCommand goes straight to the handler and
// does not call this, so a check and its handler have to be changed together to keep giving the
// same error for the same line.
ScriptError NumberCheckRef::operator()(std::string_view matchLine) const {
  return NumberChecks::kAt[place_](matchLine);
}

// The span covers a constant with static storage, so the rows, and pointers to them or their
// words, stay valid for the whole run.
std::span<const CommandRow> CommandTable() { return kCommandTable; }

// The result points into the given row, so it lives as long as that row does. It looks at the
// beginning of the line only; length and dialect are left to RowMatches.
const CommandWord* WordOf(const CommandRow& row, std::string_view matchLine) {
  for (const CommandWord& word : row.words) {
    // Unused slots must be passed over, because an empty word begins every line. The row of /CLEAR
    // has five of them and would otherwise take whatever it was given.
    if (!word.word.empty() && StartsWith(matchLine, word.word)) return &word;
  }
  return nullptr;
}

// Expects a line that begins with this word, since the positions in the shape are counted from the
// start of the line. The strings returned are copies and do not depend on the row or the line.
std::vector<std::string> MarkersOf(const CommandWord& word, std::string_view matchLine) {
  const MarkerShape& shape = word.marker;
  switch (shape.kind) {
    case MarkerKind::kEndWord:
      return {std::string(shape.text)};
    case MarkerKind::kNumberedEnd:
      // Takes a single character as the number and puts it after the text: /IFVAL3=1 gives kEndVal
      // followed by 3.
      return {std::string(shape.text) + NumberText(LeadingInt16(Mid(matchLine, shape.at, 1)))};
    case MarkerKind::kSections: {
      // Characters beyond the count are not read, so /CHOICE:35 counts as three sections, while
      // /RANDOM:12 has room for the full 12.
      const int16_t n = LeadingInt16(Mid(matchLine, shape.at, shape.count));
      std::vector<std::string> markers;
      // At least one marker is made, even when the number is zero or negative: /CHOICE:0 still
      // gives /1CHOICE.
      for (int16_t k = 1; k <= std::max<int16_t>(n, 1); ++k) {
        // Here the number goes before the text, unlike in a numbered end: /CHOICE:3 gives
        // /1CHOICE, /2CHOICE and /3CHOICE.
        markers.push_back("/" + NumberText(k) + std::string(shape.text));
      }
      return markers;
    }
    case MarkerKind::kLabel: {
      const std::string_view label = Mid(matchLine, shape.at, kLabelLength);
      // A bare /GOTO: has six characters and nothing at position 7. It gives no marker at all
      // rather than an empty one, as an empty skip marker stands for no skip.
      if (label.empty()) return {};
      return {std::string(label)};
    }
    // Named instead of using a default, so that compilers which check switches over enums can
    // point out a kind added later without a case.
    case MarkerKind::kNone:
      break;
  }
  return {};
}

// A line that fails here is still offered to the rows below, unlike one shorter than ignoreBelow,
// which the row takes and drops.
bool RowMatches(const CommandRow& row, std::string_view matchLine, Dialect dialect) {
  if (WordOf(row, matchLine) == nullptr) return false;
  // The length counts the word itself: /MONEY: has 7 characters and its row needs 8, so at least
  // one character must follow the colon.
  if (matchLine.size() < static_cast<size_t>(row.minLength)) return false;
  // The empty optional has to be tested first, because it compares unequal to both dialects and
  // the row would then match in neither.
  return !row.dialect.has_value() || row.dialect == dialect;
}

// The first match wins, so a word that begins with another word must stand above it. That is why
// /END is last: /ENDHORSE reaches it after the other rows have declined.
const CommandRow* FindCommand(std::string_view matchLine, Dialect dialect) {
  for (const CommandRow& row : kCommandTable) {
    if (RowMatches(row, matchLine, dialect)) return &row;
  }
  return nullptr;
}

// True means that a row took the line, not that the command succeeded. It is also returned for
// lines that were ignored and for handlers that reported a script error.
bool RunCommand(DoorSession& session) {
  const RunnerState& runner = *session.runner;
  // The row is chosen before the handler runs, and nothing is read from the runner afterwards, so
  // a handler is free to change the line or the dialect.
  const CommandRow* row = FindCommand(runner.matchLine, runner.scriptDialect);
  if (row == nullptr) return false;
  // /VAL ignores lines below 7 characters: /VAL1= has 6 and is dropped without an error, /VAL1=7
  // has 7 and runs. Rows that leave the limit at 0 run at every length.
  if (runner.matchLine.size() >= static_cast<size_t>(row->ignoreBelow)) {
    // A row can hold up to six words with different handlers, so the word is looked up again:
    // /EXPER:5 is taken by the row of /MONEY: but runs the second word's handler. The result
    // cannot be null, because RowMatches found a word in the same line.
    WordOf(*row, runner.matchLine)->handler(session);
  }
  return true;
}

}  // namespace quarn::script
