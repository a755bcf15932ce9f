// Test support for the command families: a line handed to a family the way the
// runner hands it over, and the test whether a numbered report was shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "script/commandtable.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"
#include "support/rig.h"

namespace quarn::script::familykit {

// CurrentLine and MatchLine from the line, then the command table, as the
// runner hands a command line over. True when the session ended meanwhile (a
// script error report ends it); a line that no row takes fails the test.
inline bool Hand(support::Rig& rig, std::string_view line) {
  RunnerState& runner = *rig.session.runner;
  runner.currentLine = TrimLeft(line);
  runner.matchLine = UpperAscii(runner.currentLine);
  try {
    if (!RunCommand(rig.session)) ADD_FAILURE() << "no row takes " << line;
  } catch (const SessionOver&) {
    return true;
  }
  return false;
}

// True when the caller was sent the headline and message of the error's report.
inline bool Reported(const support::Rig& rig, ScriptError error) {
  const auto lines = ScriptErrorLines(error);
  if (lines.size() < 2) return false;
  const std::string& sent = rig.serial.sent;
  return sent.find(support::Plain(lines[0])) != std::string::npos &&
         sent.find(support::Plain(lines[1])) != std::string::npos;
}

}  // namespace quarn::script::familykit
