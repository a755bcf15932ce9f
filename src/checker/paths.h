// The rules that hold along the paths through one script. The checker follows
// the runner's paths through the lines (each branch of a condition, a /CHOICE:
// or a /RANDOM:, jumps, /LOOP and /RETURN back, a menu shown again) as the
// command table describes the words, and finds
// - the award lines that one path meets after another award: a run gives one
//   award, and a second, or /REMOVEITEM: after one, is script error 1;
// - a /LOOP, /RETURN, /CHOICE: or /INPUT: that one path meets before its
//   partner ran, where a partner line stands earlier in the file (with none,
//   the line-by-line check has reported the error already). Conditions that test the same thing
//   (the
// caller's sex, class or level, a variable against a number, the same line
// again) are kept apart: blocks that cannot both run give no path with both.
// It is a hint: what a macro or a /LOAD:ed script does is not followed.
#pragma once

#include <string>
#include <vector>

#include "checker/findings.h"
#include "checker/scriptlines.h"
#include "script/state.h"

namespace quarn::checker {

// A warning at each line where some path from the first line meets a second
// award or a missing partner, in line order; each names its script error.
std::vector<Finding> FollowPaths(const std::string& file, const std::vector<Line>& lines,
                                 script::Dialect dialect);

}  // namespace quarn::checker
