// DoorSession: all state of the one visit, created by main (or by a test) and
// passed by reference to every routine. The platform is reached only through
// `platform`, so a test can run a whole visit on doubles, many times.
//
// Each layer keeps its part of the state in its own <folder>/state.h; this
// header only names those types, so every layer can take a DoorSession while
// a change to one layer's state rebuilds only that layer and those above it.
// A file that reads a part includes the part's header. The parts are built
// by script/sessionparts.cpp, in the lowest layer that sees every part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/random.h"

namespace quarn::platform {
struct Platform;
struct ModemSettings;
}  // namespace quarn::platform

namespace quarn::hostdata {
struct HostConfig;
struct HostTables;
struct PlayerRecord;
struct AwardState;
}  // namespace quarn::hostdata

namespace quarn::door {
struct ColourState;
struct TimeState;
struct InputState;
struct OutputState;
struct VisitLogState;
}  // namespace quarn::door

namespace quarn::script {
struct Settings;
struct RunnerState;
struct ScriptVariables;
}  // namespace quarn::script

namespace quarn {

inline constexpr const char* kLineBreak = "\r\n";
inline constexpr const char* kVersionText = "1.1b";

struct DoorSession {
  struct Parts;  // every part below, in one allocation

  // Out of line: only script/sessionparts.cpp sees every part's type.
  DoorSession();
  ~DoorSession();
  // A moved-from session is only destroyed or assigned to.
  DoorSession(DoorSession&&) noexcept;
  DoorSession& operator=(DoorSession&&) noexcept;

 private:
  std::unique_ptr<Parts> parts_;  // first: the references below point into it

 public:
  int16_t nodeNumber = 0;
  std::string homeDirectory;
  int16_t engineLevel = 16;
  int16_t age = 21;
  char moodLetter = 'P';

  std::string stepName;
  Random random;

  platform::Platform& platform;
  door::ColourState& colour;
  door::TimeState& time;
  door::InputState& input;
  door::OutputState& output;
  platform::ModemSettings& modem;
  hostdata::HostConfig& host;
  hostdata::HostTables& tables;
  hostdata::PlayerRecord& player;
  hostdata::AwardState& awards;
  script::Settings& settings;
  // The pointer spelling of the script's use sites; never null but in a
  // moved-from session.
  script::RunnerState* runner;
  script::ScriptVariables* vars;
  door::VisitLogState& visitLog;
};

}  // namespace quarn
