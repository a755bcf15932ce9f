// quarn --check: start-up's reading, through start-up's own code, without a
// visit and without writing or creating anything. One line per file it would
// read, with the path it resolved, and OK or what is wrong; then each floor's
// control file and scripts with the checks of igmcheck, as FILE:LINE lines.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace quarn::cli {

// How a check is asked for: the command line (after the options) and the
// drop file, if any, whose node files are then held in memory only.
struct CheckRequest {
  std::string commandLine;
  std::string dropFile;  // "" for none
  bool forceStdio = false;
};

// Exit status of a check: nothing would stop a visit or a floor (warnings
// aside), something would, or the command line is no usable one.
inline constexpr int kCheckClean = 0;
inline constexpr int kCheckStops = 1;
inline constexpr int kCheckUsage = 2;

// Runs the check on files (opened for reading only), appending the report's
// lines (each ending in a line feed) to out; returns the exit status above.
// A usage error is one line, "quarn: --check: ...".
int RunCheck(platform::Files& files, platform::Clock& clock, const CheckRequest& request,
             std::string& out);

}  // namespace quarn::cli
