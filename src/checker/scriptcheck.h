// The checks of one script's lines: what the runner would make of each line,
// found without running it. A line is read as the runner reads it (left-trimmed,
// upper-cased for matching) and looked up in the runner's command table; a line
// that holds a pipe macro is judged only on what no macro can change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "checker/findings.h"
#include "script/state.h"

namespace quarn::checker {

// Whether a script of that name (relative to the home directory) exists.
using ScriptExists = std::function<bool(const std::string& name)>;

// Checks the lines of a script after its header (lines[0] is line 2 of the
// file) in the dialect; adds the findings in line order. Returns the names of
// the existing scripts the lines /LOAD: (known without running), each once.
std::vector<std::string> CheckScriptLines(const std::string& file,
                                          const std::vector<std::string>& lines,
                                          script::Dialect dialect, const ScriptExists& exists,
                                          Findings& findings);

}  // namespace quarn::checker
