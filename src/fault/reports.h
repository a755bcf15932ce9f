// The reports of the fault handlers. Each is entered from the catch block that
// stands for its handler; none returns. All texts go to the local screen only,
// as plain console output in the colours then current, each with a line break.
// runningScript is the path of the script running (empty: none): the file the
// log names for a fault that names none of its own.
#pragma once

#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::fault {

// General handler: "Error Encountered:", "Possible: " + StepName, a 2-second
// pause, then the session end. A fault meanwhile gives the last-resort report.
[[noreturn]] void GeneralReport(DoorSession& session, const std::string& runningScript);
// Name-lookup handler: "No Name Found", "Possible: " + StepName, pause, session end.
[[noreturn]] void NameLookupReport(DoorSession& session, const std::string& runningScript);
// Start-up handler (host tables): clears the local screen, "Error Encountered:",
// "Possible: " + StepName, pause, releases a remote channel, ends the program
// without the session end. A fault meanwhile gives the general report.
[[noreturn]] void StartupReport(DoorSession& session);
// Last resort: "Sysop: Fatal Error encountered!", a 3-second pause, ends the
// program without saving and without releasing the channel.
[[noreturn]] void LastResortReport(DoorSession& session, const std::string& runningScript);
// Waits until the time of day differs from the start by at least the seconds
// (absolute difference, so a wait across midnight ends at once), servicing the
// clock tick meanwhile.
void Pause(DoorSession& session, float seconds);

}  // namespace quarn::fault
