/*
 * Turns a string of bytes into a floor script, gives the same lines to the checker and to a visit,
 * and compares the script errors by line number. A numbered trace line goes before each command,
 * so the text sent to the caller shows how far the script came. The visit's error is read back
 * from its log, while the checker's findings are grouped by line. The comparison then runs in both
 * directions.
 */
#include "support/differential.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "checker/findings.h"
#include "checker/scriptcheck.h"
#include "hostdata/filenames.h"
#include "session/leadingnumber.h"
#include "session/text.h"
#include "support/installation.h"
#include "support/rig.h"

namespace quarn::support {
namespace {

// Twenty readings make one simulated second, so time runs out even for a script that loops without
// ever waiting.
constexpr double kClockStep = 0.05;  // seconds of work per clock reading
constexpr int kMinutesLeft = 2;      // a loop without a prompt ends a minute of work later
constexpr const char* kFloorScript = "FLOOR1.IGM";

// Each entry: the forms one line may take. Sizes and numbers both in range and
// out of it; labels, sections and end words that may or may not come.
const std::vector<std::vector<std::string>> kLines = {
    {"Some text", "/FOO", "L1", "L2"},
    {"/MONEY:1", "/MONEY:-2", "/MONEY:4", "/EXPER:1", "/EXPER:0"},
    {"/FIGHTS:1", "/FIGHTS:5", "/GIVEITEM:3", "/GIVEITEM:19", "/REMOVEITEM:3", "/HEALHITS"},
    {"/LABEL", "/LOOP", "/GOTO:L1", "/GOTO:L2", "/GOSUB:L1", "/RETURN", "/HALT", "/ABORT"},
    {"/CHOICE:2", "/CHOICE:1", "/1CHOICE", "/2CHOICE", "/RANDOM:2", "/1RANDOM", "/2RANDOM"},
    {"/MALE", "/FEMALE", "/ADULT", "/ENDSEX", "/ENDADULT", "/LEVEL:5", "/LEVEL:-4", "/LEVEL:13",
     "/ENDLEVEL"},
    {"/IFVAL1=0", "/IFVAL1=1", "/IFVAL1>=1", "/IFVAL1!1", "/ENDVAL1", "/VAL1=1", "/VAL1+1",
     "/VAL0=1", "/RAND:3"},
    {"/INPUT:Name", "/MID1,2", "/MID3 4", "/MID1,30", "/WAIT:0", "/WAIT:21", "/UCASE1", "/UCASE9",
     "/COPY1TO2", "/COPY1TO7", "/SAMEAS1=BOB", "/ENDSTRING1", "/STRING1=Bob"},
};
const char* const kAnswers[] = {"1\r", "2\r", "?\r", "Bob\r"};

// Hands out the bytes front to back and zeros once they are used up, so a short or empty input
// still gives a complete script made of first entries. It holds only a view: the bytes must
// outlive it.
class Picker {
 public:
  explicit Picker(std::string_view bytes) : bytes_(bytes) {}
  uint8_t Next() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  template <typename List>
  const auto& From(const List& list) {
    return list[Next() % std::size(list)];
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

std::string Trace(size_t k) { return "#" + NumberText(static_cast<int64_t>(k)) + "#"; }
int LineOf(size_t k) { return static_cast<int>(2 * k + 3); }  // after the header and its trace

// The script error a finding names, 0 for none.
int CodeOf(const checker::Finding& finding) {
  // Two characters are enough for the number. A message without these words gives 0, which the
  // comparison takes as no script error.
  constexpr std::string_view kWords = "script error ";
  const size_t at = finding.message.find(kWords);
  if (at == std::string::npos) return 0;
  return static_cast<int>(LeadingInt16(finding.message.substr(at + kWords.size(), 2)));
}

struct Raised {
  int code = 0;
  int line = 0;
};

// The script error the visit ended with in the floor script, from QUARN.LOG.
std::optional<Raised> RaisedIn(const Rig& visit) {
  const std::string log =
      visit.files.Get(std::string(kHome) + std::string(hostdata::kVisitLogFile));
  // The last code in the log is the one that counts. The script name is looked for only after it,
  // so an error logged for another script gives no result.
  const size_t code = log.rfind("code=");
  if (code == std::string::npos) return std::nullopt;
  const size_t script = log.find(std::string("script=\"") + kFloorScript + "\"", code);
  const size_t line = log.find("line=", code);
  if (script == std::string::npos || line == std::string::npos) return std::nullopt;
  return Raised{LeadingInt16(log.substr(code + 5, 3)), LeadingInt16(log.substr(line + 5, 6))};
}

// True when the visit ran the line after the trace: the trace was shown and
// something of the script came after it.
bool Ran(const std::string& sent, size_t k) {
  // The trace alone only proves that the script came as far as the line before the command. If the
  // command stops the script, nothing follows the trace, and the command does not count as run.
  const size_t at = sent.find(Trace(k));
  if (at == std::string::npos) return false;
  const std::string_view rest = std::string_view(sent).substr(at + Trace(k).size());
  if (rest.find("Script completed") != std::string_view::npos) return true;
  for (size_t i = rest.find('#'); i != std::string_view::npos; i = rest.find('#', i + 1)) {
    size_t j = i + 1;
    while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') ++j;
    // At least one digit is required between the two signs: "#12#" is a trace, "##" is not. Any
    // trace will do, as a jump may lead backwards.
    if (j > i + 1 && j < rest.size() && rest[j] == '#') return true;
  }
  return false;
}

}  // namespace

Agreement CheckerAgreesWithRunner(std::string_view bytes) {
  Picker pick(bytes);
  // Gives 4 to 17 commands, each with its trace.
  const size_t count = 4 + pick.Next() % 14;
  std::vector<std::string> lines;
  std::string body;
  for (size_t k = 0; k < count; ++k) {
    lines.push_back(Trace(k));
    // The inner pick chooses a list and the outer one a form from it. Bytes 9 and 7 give 9 % 8 =
    // 1, the money list, then 7 % 5 = 2, "/MONEY:4".
    lines.push_back(pick.From(pick.From(kLines)));
  }
  for (const std::string& line : lines) body += line + "\r\n";
  // All keys are queued before the visit starts: a fixed first answer, six picked ones and two
  // bare Enters.
  std::string keys = "1\r";
  for (int i = 0; i < 6; ++i) keys += pick.From(kAnswers);
  keys += "\r\r";

  Agreement result{true, "", body};
  checker::Findings findings;
  checker::CheckScriptLines(
      kFloorScript, lines, script::Dialect::kHost, [](const std::string&) { return false; },
      findings);
  std::map<int, std::vector<const checker::Finding*>> at;
  // The map points into findings, which must not change or go away while the comparison runs.
  for (const checker::Finding& f : findings.all()) at[f.line].push_back(&f);
  const auto names = [&](int line, int code, bool errorsOnly) {
    for (const checker::Finding* f : at[line]) {
      if (CodeOf(*f) == code && (!errorsOnly || f->severity == checker::Severity::kError)) {
        return true;
      }
    }
    return false;
  };

  InstallationOptions options;
  // The caller has to be remote, because the traces are looked for in the bytes sent over the
  // serial line.
  options.remote = true;
  options.minutesLeft = kMinutesLeft;
  options.igmBody = body;
  Rig visit(options, kClockStep);
  visit.keyboard.Type(keys);
  visit.RunVisit();
  const std::optional<Raised> raised = RaisedIn(visit);
  const auto disagree = [&](std::string why) {
    if (result.agrees) result = {false, std::move(why), body};
  };
  // Warnings are accepted here, so the checker need only have named the code at that line,
  // whatever the severity.
  if (raised && !names(raised->line, raised->code, false)) {
    disagree("the visit raised script error " + NumberText(raised->code) + " at line " +
             NumberText(raised->line) + "; the checker names no such error there");
  }
  for (size_t k = 0; k < count; ++k) {
    const int line = LineOf(k);
    for (const checker::Finding* f : at[line]) {
      const int code = CodeOf(*f);
      // A line behind a branch not taken raises nothing, so findings for lines the visit did not
      // run are passed over. Warnings promise no error and are passed over too.
      if (f->severity != checker::Severity::kError || code == 0 || !Ran(visit.serial.sent, k)) {
        continue;
      }
      // Error 1 may take the place of the reported code, but only where the checker itself names
      // error 1 at the same line.
      const bool same = raised && raised->line == line &&
                        (raised->code == code || (raised->code == 1 && names(line, 1, false)));
      if (!same) {
        disagree("the checker reports script error " + NumberText(code) + " at line " +
                 NumberText(line) + "; the visit ran the line without it");
      }
    }
  }
  return result;
}

}  // namespace quarn::support
