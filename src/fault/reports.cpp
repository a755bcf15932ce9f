#include "fault/reports.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include "door/colourout.h"
#include "door/seriallink.h"
#include "door/sessionend.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "hostdata/filenames.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"

namespace quarn::fault {
namespace {

// A wait shorter than this would let a tick that is due but cannot run turn the
// pause into a busy loop.
constexpr double kShortestWait = 0.01;

void Say(DoorSession& session, std::string_view text) {
  door::PlainLocalOut(session, std::string(text) + '\r');
}

void SayStep(DoorSession& session) { Say(session, "Possible: " + session.stepName); }

// The general and the name-lookup handler differ only in their first line.
[[noreturn]] void HandlerReport(DoorSession& session, std::string_view heading,
                                const std::string& runningScript) {
  try {
    Say(session, heading);
    SayStep(session);
    Pause(session, 2);
    door::EndSession(session);
  } catch (const Fault&) {
    LastResortReport(session, runningScript);
  } catch (const std::bad_alloc&) {
    LastResortReport(session, runningScript);
  }
}

}  // namespace

void Pause(DoorSession& session, float seconds) {
  platform::Clock& clock = *session.platform.clock;
  const double start = clock.TimeOfDay();
  for (;;) {
    door::PollEvents(session);
    // After a hang-up the board kills the door within seconds: go on to the
    // save at once (the last screen stays on the terminal for the sysop).
    if (door::SerialCarrierLost(session)) return;
    const double passed = std::fabs(clock.TimeOfDay() - start);
    if (passed >= seconds) return;
    door::FlushOutput(session);
    session.platform.console->Refresh();
    const double wait = std::min(seconds - passed, door::SecondsToNextTick(session));
    clock.WaitForInput(std::max(wait, kShortestWait), {});
  }
}

void GeneralReport(DoorSession& session, const std::string& runningScript) {
  door::LogFaultReport(session, runningScript);
  HandlerReport(session, "Error Encountered:", runningScript);
}

void NameLookupReport(DoorSession& session, const std::string& runningScript) {
  door::LogFaultReport(session, session.host.dataDirectory + std::string(hostdata::kNameListFile));
  HandlerReport(session, "No Name Found", runningScript);
}

// Entered from the host-table handler's catch block, which sits inside the
// general handler's try: a fault here therefore reaches the general report.
void StartupReport(DoorSession& session) {
  door::LogStartupStop(session, "startup-stopped",
                       session.host.dataDirectory + std::string(hostdata::kHostTablesFile));
  session.platform.console->model().Clear();
  Say(session, "Error Encountered:");
  SayStep(session);
  Pause(session, 2);
  door::CloseChannel(session);
  door::EndProgram(session);
}

void LastResortReport(DoorSession& session, const std::string& runningScript) {
  door::LogFaultReport(session, runningScript);
  try {
    Say(session, "Sysop: Fatal Error encountered!");
    Pause(session, 3);
  } catch (const Fault&) {
    // Nothing is left to report to: the program simply ends.
  } catch (const std::bad_alloc&) {
    // Nor when memory ran out.
  }
  door::EndProgram(session);
}

}  // namespace quarn::fault
