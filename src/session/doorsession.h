// DoorSession: all state of the one visit, created by main (or by a test) and
// passed by reference to every routine. The platform is reached only through
// `platform`, so a test can run a whole visit on doubles, many times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "door/state.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "session/random.h"
#include "startup/state.h"

namespace quarn::script {
struct RunnerState;
struct ScriptVariables;
}  // namespace quarn::script

namespace quarn {

inline constexpr const char* kLineBreak = "\r\n";
inline constexpr const char* kVersionText = "1.1b";

struct DoorSession {
  // Out of line: only the files that reach the script state see its types.
  DoorSession();
  ~DoorSession();
  DoorSession(DoorSession&&) noexcept;
  DoorSession& operator=(DoorSession&&) noexcept;

  platform::Platform platform;

  int16_t nodeNumber = 0;
  std::string homeDirectory;
  int16_t engineLevel = 16;
  int16_t age = 21;
  char moodLetter = 'P';

  std::string stepName;
  Random random;

  door::ColourState colour;
  door::TimeState time;
  door::InputState input;
  door::OutputState output;
  platform::ModemSettings modem;
  hostdata::HostConfig host;
  startup::HostTables tables;
  hostdata::PlayerRecord player;
  hostdata::AwardState awards;
  startup::Settings settings;
  // Held behind a pointer so that a change to script/state.h rebuilds only
  // the files that include it; never null but in a moved-from session.
  std::unique_ptr<script::RunnerState> runner;
  std::unique_ptr<script::ScriptVariables> vars;
  door::VisitLogState visitLog;
};

}  // namespace quarn
