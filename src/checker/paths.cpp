#include "checker/paths.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "session/fault.h"
#include "session/leadingnumber.h"

namespace quarn::checker {
namespace {

using script::CommandRow;
using script::CommandWord;
using script::Flow;
using script::MarkerKind;
using script::Reads;

// A script with more states than this is left partly unexplored: a hint need
// not be complete, and the check must stay quick.
constexpr size_t kMostStates = 20000;

// What a condition tests: whether a value of the subject passes `op` against
// `k` (= N(ot equal) < > L(ess or equal) G(reater or equal), F never).
struct Test {
  std::string subject;
  char op = '=';
  int32_t k = 1;
};

// A test some path has taken, and its outcome there.
struct Fact {
  Test test;
  bool holds = false;
};

bool Passes(const Test& test, int64_t v) {
  switch (test.op) {
    case '=':
      return v == test.k;
    case 'N':
      return v != test.k;
    case '<':
      return v < test.k;
    case '>':
      return v > test.k;
    case 'L':
      return v <= test.k;
    case 'G':
      return v >= test.k;
    default:
      return false;
  }
}

// The subjects no line of a script changes.
bool Stable(const std::string& subject) {
  return subject == "SEX" || subject == "MOOD" || subject == "LEVEL";
}

// Whether some value of the subject agrees with every fact of the path and
// gives the test that outcome. The values worth trying lie at and beside the
// numbers the tests name.
bool Possible(const std::vector<Fact>& facts, const Test& test, bool holds) {
  std::vector<int64_t> tries = {std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()};
  const auto add = [&](int64_t k) { tries.insert(tries.end(), {k - 1, k, k + 1}); };
  add(test.k);
  for (const Fact& fact : facts) {
    if (fact.test.subject == test.subject) add(fact.test.k);
  }
  return std::any_of(tries.begin(), tries.end(), [&](int64_t v) {
    if (Passes(test, v) != holds) return false;
    return std::all_of(facts.begin(), facts.end(), [&](const Fact& fact) {
      return fact.test.subject != test.subject || Passes(fact.test, v) == fact.holds;
    });
  });
}

// True when the path has taken the test before: its outcome is known, and a
// path that goes round a loop keeps one fact of it.
bool Known(const std::vector<Fact>& facts, const Test& test) {
  return std::any_of(facts.begin(), facts.end(), [&](const Fact& f) {
    return f.test.subject == test.subject && f.test.op == test.op && f.test.k == test.k;
  });
}

// An /IFVAL against a whole number: "/IFVALn", the comparison, the number.
std::optional<Test> VariableTest(std::string_view match) {
  static constexpr struct {
    std::string_view text;
    char op;
  } kComparisons[] = {{"<=", 'L'}, {">=", 'G'}, {"<>", 'N'}, {"=", '='}, {"<", '<'}, {">", '>'}};
  const std::string_view rest = match.substr(7);
  for (const auto& c : kComparisons) {
    if (!StartsWith(rest, c.text)) continue;
    const std::string number = TrimRight(rest.substr(c.text.size()));
    const size_t digits = number.find_first_not_of("0123456789", number.starts_with('-') ? 1 : 0);
    if (number.empty() || number == "-" || digits != std::string::npos || number.size() > 6) {
      return std::nullopt;
    }
    return Test{"VAL" + std::string(1, match[6]), c.op, LeadingInt16(number)};
  }
  return std::nullopt;
}

// What the condition line tests, when the checker can tell; nothing for a
// line with macros or an /IFVAL against another variable.
std::optional<Test> TestOf(const CommandWord& word, const Line& line) {
  if (line.bar != std::string::npos) return std::nullopt;
  switch (word.reads) {
    case Reads::kSexLetter:
      return Test{"SEX", '=', word.letter};
    case Reads::kClassLetter:
      return Test{"MOOD", '=', word.letter};
    case Reads::kLevel: {
      const int16_t n = LeadingInt16(Mid(line.match, 8, 3));
      return Test{"LEVEL", n > 0 ? 'G' : n < 0 ? 'L' : 'F', n > 0 ? n : -n};
    }
    case Reads::kVariable:
      return VariableTest(line.match);
    case Reads::kOther:
      break;
  }
  // The same line tested again gives the same answer while nothing changes.
  return Test{"=" + TrimRight(line.match)};
}

struct State {
  size_t pos = 0;  // index of the next line
  std::string marker;
  int award = 0;  // the line whose award the path gave, 0 for none yet
  int64_t loop = -1;
  int64_t ret = -1;
  std::vector<Fact> facts;
};

std::string KeyOf(const State& s) {
  std::vector<std::string> facts;
  for (const Fact& f : s.facts) {
    facts.push_back(f.test.subject + f.test.op + NumberText(f.test.k) + (f.holds ? "+" : "-"));
  }
  std::sort(facts.begin(), facts.end());
  std::string key = NumberText(static_cast<int64_t>(s.pos)) + "|" + s.marker + "|" +
                    (s.award != 0 ? "A" : "") + "|" + NumberText(s.loop) + "|" + NumberText(s.ret);
  for (const std::string& f : facts) key += "|" + f;
  return key;
}

class PathWalk {
 public:
  PathWalk(const std::string& file, const std::vector<Line>& lines, script::Dialect dialect)
      : file_(file), lines_(lines), dialect_(dialect) {}

  std::vector<Finding> Run() {
    Push(State{});
    while (!todo_.empty() && seen_.size() < kMostStates) {
      State s = std::move(todo_.back());
      todo_.pop_back();
      Step(std::move(s));
    }
    std::vector<Finding> found;
    for (const auto& [number, first] : warned_) found.push_back(WarningAt(number, first));
    for (const auto& [number, word] : unpartnered_) {
      found.push_back(PartnerWarningAt(number, *word));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return found;
  }

 private:
  void Push(State s) {
    if (seen_.insert(KeyOf(s)).second) todo_.push_back(std::move(s));
  }
  void Step(State s);
  void RunLine(State s, const CommandRow& row, const CommandWord& word);
  void Follow(State s, const CommandWord& word, const Line& line);
  void Mark(State s, const CommandWord& word, const Line& line);
  size_t NextMeeting(const std::string& marker, size_t from);
  Finding WarningAt(int number, int first) const;
  Finding PartnerWarningAt(int number, const CommandWord& word) const;
  // Notes the word met before its partner ran, when a partner line stands
  // earlier in the file.
  void Unpartnered(size_t index, const CommandWord& word);

  const std::string& file_;
  const std::vector<Line>& lines_;
  script::Dialect dialect_;
  std::vector<State> todo_;
  std::set<std::string> seen_;
  std::map<int, int> warned_;                      // award line -> the award line before it
  std::map<int, const CommandWord*> unpartnered_;  // line -> its word, met before its partner
  std::map<std::string, std::vector<size_t>> meetings_;
};

void PathWalk::Step(State s) {
  if (s.pos >= lines_.size()) return;  // the script ends
  if (!s.marker.empty()) {
    const size_t at = NextMeeting(s.marker, s.pos);
    if (at >= lines_.size()) return;
    s.marker.clear();
    s.pos = at + 1;
    Push(std::move(s));
    return;
  }
  const Line& line = lines_[s.pos];
  const CommandRow* row =
      StartsWith(line.match, "/") ? script::FindCommand(line.match, dialect_) : nullptr;
  if (row == nullptr || line.match.size() < static_cast<size_t>(row->ignoreBelow)) {
    ++s.pos;
    Push(std::move(s));
    return;
  }
  RunLine(std::move(s), *row, *script::WordOf(*row, line.match));
}

void PathWalk::RunLine(State s, const CommandRow& row, const CommandWord& word) {
  const Line& line = lines_[s.pos];
  // The award rule comes before the line's own numbers.
  if (script::RefusedAfterAward(word.award) && s.award != 0) {
    warned_.try_emplace(line.number, s.award);
    return;
  }
  try {
    // A line whose own numbers raise a script error ends every path through it.
    if (row.numberCheck != nullptr && line.bar == std::string::npos &&
        row.numberCheck(line.match) != ScriptError::kNone) {
      return;
    }
  } catch (const Fault&) {
    return;
  }
  if (script::GivesAward(word.award) && s.award == 0) s.award = line.number;
  const auto forget = [&](auto drop) { std::erase_if(s.facts, drop); };
  if (word.setsVariables) {
    forget([](const Fact& f) { return StartsWith(f.test.subject, "VAL"); });
  } else if (word.flow == Flow::kLoad) {
    forget([](const Fact& f) { return !Stable(f.test.subject); });
  } else if (word.marker.kind == MarkerKind::kNone) {
    forget([](const Fact& f) { return StartsWith(f.test.subject, "="); });
  }
  Follow(std::move(s), word, line);
}

void PathWalk::Follow(State s, const CommandWord& word, const Line& line) {
  const size_t here = s.pos++;
  switch (word.flow) {
    case Flow::kEnds:
    case Flow::kUnload:
      return;
    case Flow::kLabel:
      s.loop = static_cast<int64_t>(here);
      break;
    case Flow::kLoop:
    case Flow::kReturn: {
      const int64_t back = word.flow == Flow::kLoop ? s.loop + 1 : s.ret;
      if (back <= 0) return Unpartnered(here, word);
      s.pos = static_cast<size_t>(back);
      Push(std::move(s));
      return;
    }
    case Flow::kGosub:
      s.ret = static_cast<int64_t>(here) + 1;
      break;
    case Flow::kBackOnQuestion: {
      if (s.loop < 0) return Unpartnered(here, word);
      State again = s;
      again.pos = static_cast<size_t>(s.loop) + 1;
      Push(std::move(again));
      break;
    }
    case Flow::kOn:
    case Flow::kLoad:
      break;
  }
  Mark(std::move(s), word, line);
}

void PathWalk::Mark(State s, const CommandWord& word, const Line& line) {
  const MarkerKind kind = word.marker.kind;
  if (kind == MarkerKind::kNone) {
    Push(std::move(s));
    return;
  }
  std::vector<std::string> markers;
  try {
    if (MarkersKnown(word, line)) markers = script::MarkersOf(word, line.match);
  } catch (const Fault&) {
    return;  // a fault ends the visit
  }
  if (kind == MarkerKind::kLabel) {
    if (!MarkersKnown(word, line)) return;
    if (!markers.empty()) s.marker = markers[0];
    Push(std::move(s));
  } else if (kind == MarkerKind::kSections) {
    for (std::string& marker : markers) {
      State pick = s;
      pick.marker = std::move(marker);
      Push(std::move(pick));
    }
  } else {
    const std::optional<Test> test = TestOf(word, line);
    for (const bool holds : {true, false}) {
      if (!holds && markers.empty()) continue;
      if (test && !Possible(s.facts, *test, holds)) continue;
      State branch = s;
      if (test && !Known(branch.facts, *test)) branch.facts.push_back({*test, holds});
      if (!holds) branch.marker = markers[0];
      Push(std::move(branch));
    }
  }
}

size_t PathWalk::NextMeeting(const std::string& marker, size_t from) {
  auto [it, added] = meetings_.try_emplace(marker);
  if (added) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (MayBegin(lines_[i], marker)) it->second.push_back(i);
    }
  }
  const auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
  return at == it->second.end() ? lines_.size() : *at;
}

void PathWalk::Unpartnered(size_t index, const CommandWord& word) {
  for (size_t i = 0; i < index; ++i) {
    if (MayBegin(lines_[i], word.after)) {
      unpartnered_.try_emplace(lines_[index].number, &word);
      return;
    }
  }
}

Finding PathWalk::PartnerWarningAt(int number, const CommandWord& word) const {
  return {file_, number, Severity::kWarning,
          "one path meets this line before any " + std::string(word.after) +
              " has run: script error " + NumberText(ScriptErrorNumber(word.without)) + " then"};
}

Finding PathWalk::WarningAt(int number, int first) const {
  std::string message;
  if (first == number) {
    message =
        "this award can come round again on one path (a /LOOP, a /RETURN or a menu shown again "
        "leads back over it), and a run gives only one award: the second is script error 1";
  } else {
    message = "an award on one path after the award of line " + NumberText(first) +
              ": a run gives only one award, and this line is then script error 1";
  }
  return {file_, number, Severity::kWarning, std::move(message)};
}

}  // namespace

std::vector<Finding> FollowPaths(const std::string& file, const std::vector<Line>& lines,
                                 script::Dialect dialect) {
  return PathWalk(file, lines, dialect).Run();
}

}  // namespace quarn::checker
