// The runner's command table: one row per command word or word group, tested in
// order against MatchLine. A row matches when MatchLine begins with one of its
// words and its further condition (minimum length, dialect) holds; the word
// that begins the line names the handler. The table is plain data, reachable
// without a visit, and describes itself (the award rule a word follows, the
// markers it sets, what its argument is, where the script goes on, what a test
// reads), so that tools such as the script checker read what the runner will
// do with a line from the rows alone. Rows name their fields; the compiler
// counts them. The table holds no addresses: its texts are kept in the rows
// and its functions by their places in two lists, so that the position-
// independent program need not relocate it, and every process shares its pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/inlinetext.h"
#include "session/scripterrors.h"

#include "script/state.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Runs the line in session.runner (CurrentLine / MatchLine).
using CommandHandler = void (*)(DoorSession& session);

// A word or marker text of the table, held in the row itself.
using RowText = InlineText<15>;

// A word's handler, by its place in the table's list of handlers; compares
// equal to nullptr when the slot has none. Only the table's own file makes
// one, from a handler's name: a handler missing from the list does not compile.
class HandlerRef {
 public:
  constexpr HandlerRef() = default;
  consteval explicit HandlerRef(uint8_t place) : place_(place) {}

  // Runs the handler (the slot must have one).
  void operator()(DoorSession& session) const;
  friend constexpr bool operator==(HandlerRef ref, std::nullptr_t) { return ref.place_ == 0; }

 private:
  uint8_t place_ = 0;
};

// A row's number check, by its place in the table's list of checks; as
// HandlerRef.
class NumberCheckRef {
 public:
  constexpr NumberCheckRef() = default;
  consteval explicit NumberCheckRef(uint8_t place) : place_(place) {}

  // Runs the check (the row must have one).
  ScriptError operator()(std::string_view matchLine) const;
  friend constexpr bool operator==(NumberCheckRef ref, std::nullptr_t) { return ref.place_ == 0; }

 private:
  uint8_t place_ = 0;
};

// Which ScriptDialect a row is limited to; kAnyDialect for both.
inline constexpr std::optional<Dialect> kAnyDialect = std::nullopt;

inline constexpr size_t kMaxRowWords = 6;

// How the skip marker a word sets (when its test fails, or for its jump or its
// pick) follows from the line.
enum class MarkerKind : uint8_t {
  kNone,
  kEndWord,      // the text itself
  kNumberedEnd,  // the text and the digit at `at`
  kSections,     // "/" k and the text, for a k of 1 .. the number at `at` (`count` characters)
  kLabel,        // MatchLine from `at`, cut to kLabelLength characters
};

struct MarkerShape {
  MarkerKind kind = MarkerKind::kNone;
  RowText text;
  uint8_t at = 0;  // 1-based position in MatchLine
  uint8_t count = 0;
};

// The one-award-per-run rule as a word follows it: an award is refused (script
// error kSecondAward) once the run's award is given, and counts as it when done.
enum class AwardRule : uint8_t {
  kNone,
  kAward,          // refused after an award, and is one
  kRefusedAfter,   // refused after an award, but not one itself
  kCountsAsAward,  // counts as the award without asking whether one was given
};

// True when the rule refuses the word once the run's award is given.
constexpr bool RefusedAfterAward(AwardRule rule) {
  return rule == AwardRule::kAward || rule == AwardRule::kRefusedAfter;
}
// True when doing the word gives the run's award.
constexpr bool GivesAward(AwardRule rule) {
  return rule == AwardRule::kAward || rule == AwardRule::kCountsAsAward;
}

// What follows the word, where more than the row's number check reads it.
enum class Argument : uint8_t {
  kNone,
  kScriptName,   // a script of the home directory (LoadedScriptName of loading.h)
  kEngineLevel,  // the engine level the lines after it need
};

// Where the script goes on after the word, beyond the markers it sets.
enum class Flow : uint8_t {
  kOn,              // the next line (or the marker's line)
  kEnds,            // the visit ends
  kLabel,           // the next line; a /LOOP comes back to it
  kLoop,            // back to the line after the last /LABEL run (none: a script error)
  kGosub,           // the label's line; a /RETURN comes back to the line after this one
  kReturn,          // back to the line after the last /GOSUB: (none: a script error)
  kLoad,            // another script, which may /UNLOAD back to the next line
  kUnload,          // back to the script that loaded this one
  kBackOnQuestion,  // needs a /LABEL run before it; a "?" answer goes back to the line after it
};

// What a block's test reads, so that tools can tell blocks that cannot both
// run. Any word not named here reads something else: only the same line
// tested again is known to give the same answer.
enum class Reads : uint8_t {
  kOther,
  kSexLetter,    // holds when the caller's sex letter is the word's letter
  kClassLetter,  // holds when the caller's class (mood) letter is the word's letter
  kLevel,        // the threshold rule on the caller's level, the number at 8
  kVariable,     // /IFVALn: VALn compared with what follows the comparison
};

struct CommandWord {
  RowText word;  // empty: an unused slot
  HandlerRef handler = {};
  MarkerShape marker = {};
  // A command that must have run before this one in the script, and the
  // script error raised when none has.
  RowText after = {};
  ScriptError without = ScriptError::kNone;
  AwardRule award = AwardRule::kNone;
  Argument argument = Argument::kNone;
  Flow flow = Flow::kOn;
  Reads reads = Reads::kOther;
  char letter = 0;             // for kSexLetter and kClassLetter
  bool setsVariables = false;  // changes VAL1..VAL9
};

struct CommandRow {
  std::array<CommandWord, kMaxRowWords> words;
  int minLength = 0;  // MatchLine at least this long (0: no limit)
  std::optional<Dialect> dialect = kAnyDialect;
  int ignoreBelow = 0;              // lines shorter than this are taken and ignored
  NumberCheckRef numberCheck = {};  // what the line's own numbers raise; nullptr: nothing
  // The row of every end word: it takes any line that begins with its word
  // and ignores it, so an end line met outside a skip is passed over.
  bool endWords = false;
};

// The rows in the order they are tested.
std::span<const CommandRow> CommandTable();

// The row's word that begins the line, or nullptr.
const CommandWord* WordOf(const CommandRow& row, std::string_view matchLine);

// The markers the word can set for the line: one for end words and labels
// (empty for an empty label), one per section for sections, none otherwise.
std::vector<std::string> MarkersOf(const CommandWord& word, std::string_view matchLine);

// True when the line begins with one of the row's words and the row's further
// condition holds in the dialect.
bool RowMatches(const CommandRow& row, std::string_view matchLine, Dialect dialect);

// The first row that takes the line in the dialect, or nullptr.
const CommandRow* FindCommand(std::string_view matchLine, Dialect dialect);

// Runs MatchLine through the table in ScriptDialect; false when no row took it.
bool RunCommand(DoorSession& session);

}  // namespace quarn::script
