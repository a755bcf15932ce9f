// What the script checker found: one finding per line and rule, printed the
// way compilers print theirs so that editors can jump to the line.
#pragma once

#include <string>
#include <vector>

#include "session/scripterrors.h"

namespace quarn::checker {

// A note tells something worth knowing that is no mistake: it never changes
// the exit status.
enum class Severity { kError, kWarning, kNote };

struct Finding {
  std::string file;
  int line = 0;  // 1-based; 0 when the finding is about the whole file
  Severity severity = Severity::kError;
  std::string message;
};

// "FILE:LINE: error: message", "FILE:LINE: warning: message" or
// "FILE:LINE: note: message" ("FILE: ..." without a line).
std::string FormatFinding(const Finding& finding);

// The findings so far, in the order they were found.
class Findings {
 public:
  void Add(Finding finding);
  void Error(const std::string& file, int line, std::string message);
  void Warning(const std::string& file, int line, std::string message);
  void Note(const std::string& file, int line, std::string message);
  // An error that names the script error the line raises when it runs, with
  // the error's own message lines.
  void ScriptErrorAt(const std::string& file, int line, ScriptError error,
                     const std::string& context = {});

  const std::vector<Finding>& all() const { return all_; }
  int errors() const { return errors_; }
  int warnings() const { return warnings_; }
  // "N errors, M warnings", whatever the counts (notes are not counted).
  std::string Summary() const;
  // 0 clean, 1 warnings only, 2 errors.
  int ExitStatus() const;

 private:
  std::vector<Finding> all_;
  int errors_ = 0;
  int warnings_ = 0;
};

// The message of a script error as one plain line: its message lines after
// the headline, without colour codes and the "Igm Script Error:" prefix.
std::string ScriptErrorText(ScriptError error);

}  // namespace quarn::checker
