// quarn: the elevator door. One process serves one caller visit on one node:
//   quarn N1 '#/srv/bbs/quarn/'
// The command-line text is the arguments joined by single blanks. The exit code
// is 0 on every path.
#include <cstdlib>
#include <string>

#include "platform/linux.h"
#include "platform/stderrdiagnostics.h"
#include "platform/utf8.h"
#include "session/doorsession.h"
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
  serial.SetUtf8(quarn::platform::CharsetIsUtf8(std::getenv("QUARN_CHARSET")));
  quarn::platform::Console console(&display);
  quarn::platform::StderrDiagnostics diagnostics(role, serial);

  quarn::DoorSession session;
  session.platform = {&files, &console, &keyboard, &clock, &serial, &diagnostics};
  try {
    quarn::startup::RunVisit(session, commandLine);
  } catch (const quarn::SessionOver&) {
    // Every way out of the visit arrives here.
  }
  console.Refresh();
  return 0;
}
