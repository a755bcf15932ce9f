// For the door tests only: a DoorSession wired to the platform doubles, remote
// (a channel on port 1 that records what is sent) or local (port 0).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "door/statusline.h"
#include "platform/fakes.h"
#include "session/doorsession.h"
#include "session/fault.h"

namespace quarn::door {

struct Rig : platform::FakePlatform {
  DoorSession session;

  explicit Rig(bool remote = true) {
    session.platform = Wire();
    session.modem.callerName = "Board Caller";
    if (remote) {
      session.modem.port = 1;
      serial.Open(session.modem, session.modem.irq);
    }
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  platform::ScreenModel& screen() { return console.model(); }
  // The bytes sent since the last call.
  std::string TakeSent() { return std::exchange(serial.sent, std::string()); }
  // The status line on and the tick running, as after start-up.
  void StartClock(int32_t minutes, int32_t seconds) {
    session.time.minutesLeft = minutes;
    session.time.secondsLeft = seconds;
    session.time.statusEnabled = true;
    ArmClock(session);
    ReleaseClock(session);
  }
};

// Runs the action; the SessionOver it ended with, or nothing when it returned.
template <typename Action>
std::optional<SessionOver> RunToEnd(Action&& action) {
  try {
    action();
  } catch (const SessionOver& over) {
    return over;
  }
  return std::nullopt;
}

}  // namespace quarn::door
