// DoorSession's parts, built here: script is the lowest layer that sees every
// part's type (each layer's state.h), so no header of a lower layer names a
// higher one. DoorSession itself is declared in session/ for every layer.
#include <new>
#include <utility>

#include "door/state.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "platform/serialkit.h"
#include "script/state.h"
#include "session/doorsession.h"

namespace quarn {

struct DoorSession::Parts {
  platform::Platform platform;
  door::ColourState colour;
  door::TimeState time;
  door::InputState input;
  door::OutputState output;
  platform::ModemSettings modem;
  hostdata::HostConfig host;
  hostdata::HostTables tables;
  hostdata::PlayerRecord player;
  hostdata::AwardState awards;
  script::Settings settings;
  script::RunnerState runner;
  script::ScriptVariables vars;
  door::VisitLogState visitLog;
};

DoorSession::DoorSession()
    : parts_(std::make_unique<Parts>()),
      platform(parts_->platform),
      colour(parts_->colour),
      time(parts_->time),
      input(parts_->input),
      output(parts_->output),
      modem(parts_->modem),
      host(parts_->host),
      tables(parts_->tables),
      player(parts_->player),
      awards(parts_->awards),
      settings(parts_->settings),
      runner(&parts_->runner),
      vars(&parts_->vars),
      visitLog(parts_->visitLog) {}

DoorSession::~DoorSession() = default;

// The references move with the parts they point into.
DoorSession::DoorSession(DoorSession&&) noexcept = default;

// References cannot be re-seated, so the session is rebuilt in place from the
// other (the parts move, whole, without a copy).
DoorSession& DoorSession::operator=(DoorSession&& other) noexcept {
  if (this != &other) {
    this->~DoorSession();
    new (this) DoorSession(std::move(other));
  }
  return *this;
}

}  // namespace quarn
