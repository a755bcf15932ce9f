// DoorSession: all state of the one visit, created by main (or by a test) and
// passed by reference to every routine. The platform is reached only through
// `platform`, so a test can run a whole visit on doubles, many times.
#pragma once

#include <cstdint>
#include <string>

#include "door/state.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "script/state.h"
#include "session/random.h"
#include "startup/state.h"

namespace quarn {

inline constexpr const char* kLineBreak = "\r\n";
inline constexpr const char* kVersionText = "1.1b";

struct DoorSession {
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
  script::RunnerState runner;
  script::ScriptVariables vars;
  door::VisitLogState visitLog;
};

}  // namespace quarn
