/*
 * Collects what a check raises, in the order raised, and turns it into text. The adding methods
 * keep the error and warning counts in step with the list, because the summary and the exit status
 * read only the counts. A script error becomes an ordinary error whose message is built from its
 * number, the caller's context and its plain text.
 */
#include "checker/findings.h"

#include <string_view>

#include "session/text.h"

namespace quarn::checker {
namespace {

constexpr std::string_view kErrorPrefix = "Igm Script Error: ";

// Colour codes out, runs of blanks as one.
std::string PlainText(std::string_view colourText) {
  std::string text;
  // A backtick goes together with the character after it, so "a `2 b" gives "a b" with one blank;
  // leading blanks go too.
  for (size_t i = 0; i < colourText.size(); ++i) {
    if (colourText[i] == '`') {
      ++i;
      continue;
    }
    if (colourText[i] == ' ' && (text.empty() || text.back() == ' ')) continue;
    text += colourText[i];
  }
  return TrimRight(text);
}

}  // namespace

std::string FormatFinding(const Finding& finding) {
  std::string where = finding.file;
  if (finding.line > 0) where += ":" + NumberText(finding.line);
  // Indexed by the severity's value, so the order here must match the enum's.
  static constexpr const char* kKinds[] = {"error", "warning", "note"};
  const char* kind = kKinds[static_cast<int>(finding.severity)];
  return where + ": " + kind + ": " + finding.message;
}

void Findings::Add(Finding finding) {
  if (finding.severity == Severity::kError) ++errors_;
  if (finding.severity == Severity::kWarning) ++warnings_;
  all_.push_back(std::move(finding));
}

void Findings::Error(const std::string& file, int line, std::string message) {
  all_.push_back({file, line, Severity::kError, std::move(message)});
  ++errors_;
}

void Findings::Warning(const std::string& file, int line, std::string message) {
  all_.push_back({file, line, Severity::kWarning, std::move(message)});
  ++warnings_;
}

// Touches no count, so notes alone leave the exit status at 0.
void Findings::Note(const std::string& file, int line, std::string message) {
  all_.push_back({file, line, Severity::kNote, std::move(message)});
}

void Findings::ScriptErrorAt(const std::string& file, int line, ScriptError error,
                             const std::string& context) {
  std::string message = "script error " + NumberText(ScriptErrorNumber(error));
  if (!context.empty()) message += " (" + context + ")";
  const std::string text = ScriptErrorText(error);
  if (!text.empty()) message += ": " + text;
  Error(file, line, std::move(message));
}

std::string Findings::Summary() const {
  // One form for every count, so that tools can read it.
  return NumberText(errors_) + " errors, " + NumberText(warnings_) + " warnings";
}

int Findings::ExitStatus() const {
  if (errors_ > 0) return 2;
  return warnings_ > 0 ? 1 : 0;
}

std::string ScriptErrorText(ScriptError error) {
  const auto lines = ScriptErrorLines(error);
  std::string text;
  // Starts at the second line; when there is none the text stays empty and ScriptErrorAt leaves
  // out the colon.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = PlainText(lines[i]);
    // Compared after PlainText, since colour codes could hide the prefix.
    if (StartsWith(line, kErrorPrefix)) line.erase(0, kErrorPrefix.size());
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

}  // namespace quarn::checker
