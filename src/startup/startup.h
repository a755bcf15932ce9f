// Start-up: from the command line to the elevator script in the runner.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::startup {

struct CommandLine {
  bool hasNode = false;
  int16_t node = 0;
  bool hasHome = false;
  std::string homeDirectory;  // always ends in a backslash
  std::string homeAsWritten;  // the same text as given: case and separators kept
};

// Finds "N" and "#" in the upper-cased, left-trimmed text.
CommandLine ParseCommandLine(const std::string& text);

// Runs the whole visit for the command-line text: start-up, then the runner.
// Never returns: every path ends by throwing SessionOver.
[[noreturn]] void RunVisit(DoorSession& session, const std::string& commandLine);

}  // namespace quarn::startup
