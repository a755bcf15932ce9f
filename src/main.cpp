// quarn: the elevator door. One process serves one caller visit on one node:
//   quarn N1 '#/srv/bbs/quarn/'
// The command-line text is the arguments joined by single blanks. The exit code
// is 0 on every path.
#include <string>

#include "platform/linux.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }

  quarn::platform::InstallSignalHandlers();
  quarn::platform::StdioRole role;
  quarn::platform::LinuxFiles files;
  quarn::platform::LinuxClock clock;
  quarn::platform::TerminalDisplay display(role);
  quarn::platform::LinuxKeyboard keyboard(role);
  quarn::platform::LinuxSerialKit serial(role);
  quarn::platform::Console console(&display);

  quarn::DoorSession session;
  session.platform = {&files, &console, &keyboard, &clock, &serial};
  try {
    quarn::startup::RunVisit(session, commandLine);
  } catch (const quarn::SessionOver&) {
    // Every way out of the visit arrives here.
  }
  console.Refresh();
  return 0;
}
