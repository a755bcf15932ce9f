// The script checker held against the runner: a floor script made from bytes
// is checked by igmcheck's checker and played in a whole visit of the
// in-memory installation, and the two must agree:
// - every script error the visit raises is one the checker names at that line
//   (as an error, or as the warning of a second award or a missing partner);
// - every script error the checker reports at a line is raised there when the
//   visit runs the line (or error 1, where the checker warned of a second award
//   there: the award rule comes before the line's own numbers).
// The GoogleTest runs it over a fixed seed, and the fuzz target over libFuzzer's
// inputs.
#pragma once

#include <string>
#include <string_view>

namespace quarn::support {

struct Agreement {
  bool agrees = true;
  std::string why;     // the first disagreement
  std::string script;  // the body of the floor script played
};

// Builds the floor script the bytes pick (lines from a fixed set of commands,
// each after a text line that shows the visit reached it), checks it, plays it
// with answers the bytes pick, and compares.
Agreement CheckerAgreesWithRunner(std::string_view bytes);

}  // namespace quarn::support
