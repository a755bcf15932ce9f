/*
 * Checks the lines of one script against the command table without running them.
 * ScriptChecker::Run first turns the text into numbered, upper-cased lines, then gathers the
 * openers, the lines that set a skip marker. Only then does it judge each line, since a line no
 * command takes may still be the target of an earlier opener. Further passes look for markers that
 * are never met and for blocks opened inside blocks, and FollowPaths adds what it finds along the
 * paths. The findings collect in the checker, are sorted by line and go to the caller's Findings;
 * the names of the scripts loaded are returned.
 */
#include "checker/scriptcheck.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "checker/paths.h"
#include "checker/scriptlines.h"
#include "script/commandtable.h"
#include "script/flow.h"
#include "script/loading.h"
#include "script/runner.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::checker {
namespace {

using script::CommandRow;
using script::CommandWord;
using script::MarkerKind;

// A command line that sets a skip marker.
struct Opener {
  // Points into the checker's lines_, which must not grow or move once openers are recorded.
  // CheckNesting also relies on this address to recognise the line.
  const Line* line;
  const CommandWord* word;
  // Empty when anySection is set, so code that takes markers[0] must rule out such openers first.
  std::vector<std::string> markers;
  bool anySection = false;  // sections whose count a macro gives: any of them may follow
};

const char* DialectName(script::Dialect dialect) {
  return dialect == script::Dialect::kLord ? "LORD" : "host";
}

script::Dialect OtherDialect(script::Dialect dialect) {
  return dialect == script::Dialect::kLord ? script::Dialect::kHost : script::Dialect::kLord;
}

// Knows capitals only: it is meant for the upper-cased match text, not for the raw line.
bool IsAlphaNumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The slash word a line begins with: "/", letters and digits, and a ":" or "="
// that ends it.
std::string_view SlashWord(std::string_view match) {
  // Starts behind the slash. "/MONEY:1" gives "/MONEY:", "/1CHOICE" is kept whole, and "/" alone
  // stays "/". The result is a view into the line's text and lives no longer than that.
  size_t n = 1;
  while (n < match.size() && IsAlphaNumeric(match[n])) ++n;
  if (n < match.size() && (match[n] == ':' || match[n] == '=')) ++n;
  return match.substr(0, n);
}

// True when the text before a line's first macro may still grow into a
// command word or a numbered section once the macro is expanded.
bool MayGrow(std::string_view prefix) {
  // A ":" or "=" closes the word, so a macro behind it can only change the argument.
  if (prefix.ends_with(':') || prefix.ends_with('=')) return false;
  // Nothing but digits after the slash, or nothing at all: the macro may supply the rest of a
  // section such as "/2CHOICE".
  if (prefix.find_first_not_of("0123456789", 1) == std::string_view::npos) return true;
  for (const CommandRow& row : script::CommandTable()) {
    for (const CommandWord& word : row.words) {
      if (!word.word.empty() && StartsWith(word.word, prefix)) return true;
    }
  }
  return false;
}

// The command whose numbered sections the line is written as ("/2CHOICE" is
// a section of /CHOICE:), or nullptr; `number` gets the section's number.
const CommandWord* SectionOf(std::string_view match, std::string_view& number) {
  // For "/2CHOICE" the digits end at 2, which leaves "CHOICE" to compare and "2" as the number.
  // The min covers a line of digits only, where the search finds no end; an end of 1 means there
  // is no digit.
  const size_t end = std::min(match.find_first_not_of("0123456789", 1), match.size());
  if (end == 1) return nullptr;
  for (const CommandRow& row : script::CommandTable()) {
    for (const CommandWord& word : row.words) {
      if (word.marker.kind == MarkerKind::kSections &&
          StartsWith(match.substr(end), word.marker.text)) {
        number = match.substr(1, end - 1);
        return &word;
      }
    }
  }
  return nullptr;
}

// Why a /LOAD: name is not found, when the line's own text hides it: the
// name is cut to its first characters.
std::string MissingLoadText(std::string_view match, const CommandWord& word,
                            const std::string& name) {
  // The min keeps substr from throwing when the line is shorter than the word.
  const std::string rest = TrimRight(match.substr(std::min(match.size(), word.word.size())));
  // More text stands after the word than the name holds, so the cut explains why the script was
  // not found.
  if (rest.size() > name.size()) {
    return TrimRight(name) + " does not exist; a name is cut to " +
           NumberText(static_cast<int64_t>(script::kLoadNameLength)) + " characters";
  }
  return TrimRight(name) + " does not exist";
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] holds the fewest edits that turn the first i characters of a into the first j of b, so
  // the first row and column are pure inserts and deletes.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours in swapped order count as one edit instead of two: "/MNOEY:" is 1 away from
      // "/MONEY:".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The one command word of the dialect close to the slash word, or empty.
std::string_view Suggestion(std::string_view slashWord, script::Dialect dialect) {
  // Short words differ by few letters, so up to five characters, slash included, allow one edit
  // and longer words two. Starting best one above the limit lets a word replace it only when it is
  // within the limit.
  const size_t allowed = slashWord.size() <= 5 ? 1 : 2;
  size_t best = allowed + 1;
  std::string_view found;
  bool tie = false;
  for (const CommandRow& row : script::CommandTable()) {
    // End words and words of the other dialect are never suggested.
    if (row.endWords || (row.dialect != script::kAnyDialect && row.dialect != dialect)) continue;
    for (const CommandWord& word : row.words) {
      if (word.word.empty()) continue;
      const size_t d = Distance(slashWord, word.word);
      if (d < best) {
        best = d;
        found = word.word;
        tie = false;
      } else if (d == best && word.word != found) {
        tie = true;
      }
    }
  }
  return best <= allowed && !tie ? found : std::string_view();
}

// The first row whose word begins the line in the dialect, whatever its length.
const CommandRow* RowOfWord(std::string_view match, script::Dialect dialect) {
  // Leaves out the length test, so that a caller can tell a known word on too short a line from an
  // unknown one. The first matching row in table order wins.
  for (const CommandRow& row : script::CommandTable()) {
    const bool inDialect = row.dialect == script::kAnyDialect || row.dialect == dialect;
    if (inDialect && script::WordOf(row, match) != nullptr) return &row;
  }
  return nullptr;
}

// The row must have a word that begins the line, because the result of WordOf is used without a
// test for null.
std::string_view FirstWord(const CommandRow& row, std::string_view match) {
  return script::WordOf(row, match)->word;
}

// Holds the state of one check of one script. Run fills lines_, openers_ and found_ without
// clearing them, so each script needs an object of its own.
class ScriptChecker {
 public:
  ScriptChecker(const std::string& file, script::Dialect dialect)
      : file_(file), dialect_(dialect) {}

  std::vector<std::string> Run(const std::vector<std::string>& text, const ScriptExists& exists,
                               Findings& findings);

 private:
  void CheckLine(const Line& line);
  void CheckUntaken(const Line& line);
  void CheckTaken(const Line& line, const CommandRow& row);
  void CheckNumbers(const Line& line, const CommandRow& row);
  void CheckPartner(const Line& line, const CommandWord& word);
  void CheckSpecial(const Line& line, const CommandWord& word);
  void NoteMarkers(const Line& line, const CommandWord& word);
  void CheckMarkersMet();
  void CheckNesting();
  bool IsTarget(const Line& line) const;
  // The first and the last line that may begin with the text (0 when none),
  // found once per text: scripts are long and the same markers recur.
  const std::pair<int, int>& MeetingLines(const std::string& text);
  // Findings wait in found_ instead of going straight to the caller, because the passes produce
  // them out of line order.
  void Error(const Line& line, std::string message) {
    found_.push_back({file_, line.number, Severity::kError, std::move(message)});
  }
  void Warning(const Line& line, std::string message) {
    found_.push_back({file_, line.number, Severity::kWarning, std::move(message)});
  }
  void ScriptErrorAt(const Line& line, ScriptError error, const std::string& context = {}) {
    // A throwaway Findings words the message, so that script errors read the same here as
    // elsewhere; its one finding is then taken over.
    Findings one;
    one.ScriptErrorAt(file_, line.number, error, context);
    found_.push_back(one.all().front());
  }

  std::string file_;
  script::Dialect dialect_;
  std::vector<Line> lines_;
  std::vector<Opener> openers_;
  // Borrowed from Run's caller and set before any line is checked; it is valid only while Run is
  // at work.
  const ScriptExists* exists_ = nullptr;
  // Names that exists_ has confirmed, each once, in the order the lines first mention them.
  std::vector<std::string> loads_;
  std::vector<Finding> found_;
  std::map<std::string, std::pair<int, int>> meetings_;
};

std::vector<std::string> ScriptChecker::Run(const std::vector<std::string>& text,
                                            const ScriptExists& exists, Findings& findings) {
  exists_ = &exists;
  for (size_t i = 0; i < text.size(); ++i) {
    Line line{static_cast<int>(i) + 2, text[i], UpperAscii(TrimLeft(text[i]))};
    // The offset counts in the match text, not in the raw line, whose leading blanks would shift
    // it.
    line.bar = line.match.find('|');
    lines_.push_back(std::move(line));
  }
  // A separate pass once lines_ is complete: openers keep pointers to its elements, and IsTarget
  // needs them before the first line is judged. A line short enough to be ignored sets no marker
  // and is left out.
  for (const Line& line : lines_) {
    const CommandRow* row = script::FindCommand(line.match, dialect_);
    if (row == nullptr || line.match.size() < static_cast<size_t>(row->ignoreBelow)) continue;
    NoteMarkers(line, *script::WordOf(*row, line.match));
  }
  for (const Line& line : lines_) CheckLine(line);
  CheckMarkersMet();
  CheckNesting();
  for (Finding& finding : FollowPaths(file_, lines_, dialect_)) {
    found_.push_back(std::move(finding));
  }
  // The sort must be stable, so that findings on one line keep the order of the passes that made
  // them.
  std::stable_sort(found_.begin(), found_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (Finding& finding : found_) findings.Add(std::move(finding));
  return loads_;
}

void ScriptChecker::CheckLine(const Line& line) {
  // The runner tests every line, passed over or not, after expanding its macros.
  const bool macros = line.bar != std::string::npos;
  // A TAB stays whatever the macros make of the line's length.
  const ScriptError error = script::LineError(line.raw);
  // The length is judged only without macros, since expanding them may change it. A line that is
  // too long and holds a TAB gets one finding, for its length.
  if (error == ScriptError::kLineTooLong && !macros) {
    ScriptErrorAt(line, error);
  } else if (line.raw.find('\t') != std::string::npos) {
    ScriptErrorAt(line, ScriptError::kTabInLine);
  }
  if (!StartsWith(line.match, "/")) return;
  const CommandRow* row = script::FindCommand(line.match, dialect_);
  if (row == nullptr) {
    CheckUntaken(line);
  } else {
    CheckTaken(line, *row);
  }
}

void ScriptChecker::CheckUntaken(const Line& line) {
  // The tests run from the surest explanation to the vaguest, and the first that fits ends the
  // search, so a line gets at most one warning here.
  const std::string_view slashWord = SlashWord(line.match);
  // Holds only when the macro follows the word directly: in "/MO|" the word is 3 long and the bar
  // stands at 3, and the whole may yet become "/MONEY:". Without a macro bar is npos and never
  // equals the size.
  if (line.bar == slashWord.size() && MayGrow(slashWord)) return;
  if (const CommandRow* row = RowOfWord(line.match, dialect_)) {
    // The expanded macro may make the line long enough.
    if (line.bar != std::string::npos) return;
    Warning(line, "line too short for " + std::string(FirstWord(*row, line.match)) + " (at least " +
                      NumberText(row->minLength) + " characters): it is shown as text");
    return;
  }
  if (const CommandRow* row = script::FindCommand(line.match, OtherDialect(dialect_))) {
    Warning(line, std::string(FirstWord(*row, line.match)) + " is a command of the " +
                      DialectName(OtherDialect(dialect_)) + " dialect: in this " +
                      DialectName(dialect_) + " script it is shown as text");
    return;
  }
  // Shown as text or not, a line that an earlier jump or menu leads to has its purpose and earns
  // no warning.
  if (IsTarget(line)) return;
  std::string_view number;
  if (const CommandWord* sections = SectionOf(line.match, number)) {
    Warning(line, "no " + std::string(sections->word) + " before this line offers section " +
                      std::string(number) + ": it is shown as text");
    return;
  }
  std::string message =
      "no command begins \"" + std::string(slashWord) + "\": the line is shown as text";
  const std::string_view close = Suggestion(slashWord, dialect_);
  if (!close.empty()) message += "; did you mean " + std::string(close) + "?";
  Warning(line, message);
}

void ScriptChecker::CheckTaken(const Line& line, const CommandRow& row) {
  const CommandRow* wordRow = RowOfWord(line.match, dialect_);
  // The first row with a fitting word is not the row that took the line: the line was too short
  // for it and fell through to a later one. With a macro the final length is unknown, so nothing
  // is said.
  if (wordRow != &row && line.bar == std::string::npos) {
    Warning(line, "line too short for " + std::string(FirstWord(*wordRow, line.match)) +
                      " (at least " + NumberText(wordRow->minLength) + " characters): " +
                      std::string(FirstWord(row, line.match)) + " takes it instead");
  }
  const CommandWord& word = *script::WordOf(row, line.match);
  if (line.match.size() < static_cast<size_t>(row.ignoreBelow)) {
    if (line.bar == std::string::npos) {
      Warning(line, "line too short for " + std::string(word.word) + " (at least " +
                        NumberText(row.ignoreBelow) + " characters): it is ignored");
    }
    // An ignored line does nothing when it runs, so its numbers, partner and argument are not
    // checked.
    return;
  }
  CheckNumbers(line, row);
  CheckPartner(line, word);
  CheckSpecial(line, word);
}

void ScriptChecker::CheckNumbers(const Line& line, const CommandRow& row) {
  // Numbers are judged only when the line shows them as they will be; a macro could still change
  // them.
  if (row.numberCheck == nullptr || line.bar != std::string::npos) return;
  try {
    const ScriptError error = row.numberCheck(line.match);
    if (error == ScriptError::kNone) return;
    std::string context;
    // For a script name the row's check is about where the name leads, so the message quotes the
    // name.
    if (script::WordOf(row, line.match)->argument == script::Argument::kScriptName) {
      context = TrimRight(script::LoadedScriptName(line.match)) + " leaves the home directory";
    }
    ScriptErrorAt(line, error, context);
  } catch (const Fault&) {
    Error(line, "a number outside 16 bits: a fault when the line runs");
  }
}

void ScriptChecker::CheckPartner(const Line& line, const CommandWord& word) {
  if (word.after.empty()) return;
  const int first = MeetingLines(std::string(word.after)).first;
  if (first > 0 && first < line.number) return;
  ScriptErrorAt(line, word.without,
                std::string(word.word) + " with no " + std::string(word.after) + " before it");
}

void ScriptChecker::CheckSpecial(const Line& line, const CommandWord& word) {
  if (line.bar != std::string::npos) return;
  try {
    // A name that leaves the home directory is the row's number check.
    if (word.argument == script::Argument::kScriptName &&
        script::LoadCheck(line.match) == ScriptError::kNone) {
      if (const std::string name = script::LoadedScriptName(line.match); !(*exists_)(name)) {
        ScriptErrorAt(line, ScriptError::kScriptMissing, MissingLoadText(line.match, word, name));
      } else if (std::find(loads_.begin(), loads_.end(), name) == loads_.end()) {
        loads_.push_back(name);
      }
    }
    if (word.argument == script::Argument::kEngineLevel) {
      // The level on offer is read from a freshly made DoorSession, so the check follows that
      // field's default. Needing exactly that level is fine.
      const int16_t offered = DoorSession().engineLevel;
      const int16_t needed = script::NeededEngineLevel(line.match);
      if (needed > offered) {
        Error(line, "needs engine level " + NumberText(needed) + "; this engine offers " +
                        NumberText(offered));
      }
    }
  } catch (const Fault&) {
    Error(line, "a number outside 16 bits: a fault when the line runs");
  }
}

void ScriptChecker::NoteMarkers(const Line& line, const CommandWord& word) {
  if (word.marker.kind == MarkerKind::kNone) return;
  // A macro hides the markers. Sections are still recorded, so that later numbered lines count as
  // possible targets; other openers are dropped, and nothing is claimed about where they lead.
  if (!MarkersKnown(word, line)) {
    if (word.marker.kind == MarkerKind::kSections) openers_.push_back({&line, &word, {}, true});
    return;
  }
  std::vector<std::string> markers;
  try {
    markers = script::MarkersOf(word, line.match);
  } catch (const Fault&) {
    return;  // reported with the line's numbers
  }
  if (markers.empty()) {
    // Only a label can be empty: the jump then sets no target and goes nowhere.
    Warning(line, std::string(word.word) + " has no label: the line jumps nowhere");
    return;
  }
  // Warned of here and not recorded, or CheckMarkersMet would complain about the same label again.
  if (word.marker.kind == MarkerKind::kLabel && StartsWith(markers[0], " ")) {
    Warning(line, "the label after " + std::string(word.word) +
                      " begins with a blank: no line can meet it, as every line loses its "
                      "leading blanks");
    return;
  }
  openers_.push_back({&line, &word, std::move(markers)});
}

const std::pair<int, int>& ScriptChecker::MeetingLines(const std::string& text) {
  const auto [it, added] = meetings_.try_emplace(text, 0, 0);
  if (!added) return it->second;
  for (const Line& line : lines_) {
    if (!MayBegin(line, text)) continue;
    if (it->second.first == 0) it->second.first = line.number;
    it->second.second = line.number;
  }
  return it->second;
}

void ScriptChecker::CheckMarkersMet() {
  for (const Opener& opener : openers_) {
    const int at = opener.line->number;
    std::vector<std::string> missing;
    for (const std::string& marker : opener.markers) {
      if (MeetingLines(marker).second <= at) missing.push_back(marker);
    }
    if (missing.empty()) continue;
    const std::string word(opener.word->word);
    const MarkerKind kind = opener.word->marker.kind;
    if (kind == MarkerKind::kLabel) {
      std::string message = "the label \"" + missing[0] + "\" of " + word +
                            " never comes later in the file: the rest of the script is passed over";
      // The label does exist, but not below the jump, which is worth telling apart from a misspelt
      // one.
      if (MeetingLines(missing[0]).first > 0) message += " (a jump only goes forward)";
      Warning(*opener.line, message);
    } else if (kind == MarkerKind::kSections) {
      std::string list;
      // Names three sections at most: with five missing, the list shows the first three and "and 2
      // more".
      for (size_t i = 0; i < missing.size() && i < 3; ++i) list += (i > 0 ? ", " : "") + missing[i];
      if (missing.size() > 3)
        list += " and " + NumberText(static_cast<int64_t>(missing.size() - 3)) + " more";
      Warning(*opener.line,
              word + " has no section " + list +
                  " later in the file: picking it passes over the rest of the script");
    } else {
      Warning(*opener.line, missing[0] + " never comes later in the file: when " + word +
                                " passes over its block, it passes over the rest of the script");
    }
  }
}

void ScriptChecker::CheckNesting() {
  std::map<std::string, int> open;  // end word -> the line whose block it would end
  size_t next = 0;                  // the openers are in line order
  for (const Line& line : lines_) {
    // Blocks end before the line's own opener is looked at, so a block closed on a line does not
    // count as open there.
    for (auto it = open.begin(); it != open.end();) {
      it = MayBegin(line, it->first) ? open.erase(it) : std::next(it);
    }
    // Moves through the openers in step with the lines, which works because Run recorded them in
    // line order. Labels and sections open no block and are skipped, which also keeps markers[0]
    // away from openers without markers.
    for (; next < openers_.size() && openers_[next].line == &line; ++next) {
      const Opener& opener = openers_[next];
      const MarkerKind kind = opener.word->marker.kind;
      if (kind != MarkerKind::kEndWord && kind != MarkerKind::kNumberedEnd) continue;
      const std::string& marker = opener.markers[0];
      const auto it = open.find(marker);
      if (it != open.end()) {
        Warning(line, std::string(opener.word->word) + " opens a block inside the block of line " +
                          NumberText(it->second) + ", which " + marker +
                          " ends too: blocks do not nest, the first " + marker + " ends both");
      }
      open[marker] = line.number;
    }
  }
}

bool ScriptChecker::IsTarget(const Line& line) const {
  for (const Opener& opener : openers_) {
    // Skipping only goes forward, so an opener on this line or below cannot lead here.
    if (opener.line->number >= line.number) continue;
    std::string_view number;
    // Compares addresses: SectionOf returns the table's own entry, the same object the opener
    // points to. Any number is accepted, since the macro hides how many sections there are.
    if (opener.anySection && SectionOf(line.match, number) == opener.word) return true;
    for (const std::string& marker : opener.markers) {
      if (StartsWith(line.match, marker)) return true;
    }
  }
  return false;
}

}  // namespace

// Makes a new checker for each call, so nothing carries over between scripts. The lines must come
// without the header, as numbering starts at 2. Findings are added to those already there, and the
// result lists the existing scripts that the lines load by a plainly written name.
std::vector<std::string> CheckScriptLines(const std::string& file,
                                          const std::vector<std::string>& lines,
                                          script::Dialect dialect, const ScriptExists& exists,
                                          Findings& findings) {
  return ScriptChecker(file, dialect).Run(lines, exists, findings);
}

}  // namespace quarn::checker
