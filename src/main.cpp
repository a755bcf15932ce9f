// quarn: the elevator door. One process serves one caller visit on one node:
//   quarn [OPTIONS] N1 '#/srv/bbs/quarn/'
// Leading arguments that begin with "--" are options; the command-line text is
// the other arguments joined by single blanks. A visit exits 0 on every path;
// a usage error or a bad drop file exits 2 before any visit starts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/dropfile.h"
#include "cli/options.h"
#include "platform/linux/linux.h"
#include "platform/linux/stderrdiagnostics.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "startup/startup.h"

#ifndef QUARN_BUILD_VERSION
#define QUARN_BUILD_VERSION "unknown"
#endif

namespace {

constexpr int kUsageError = 2;

// The installed docs beside the running program (<prefix>/bin/quarn ->
// <prefix>/share/doc/quarn/); where there are none, where an install puts them.
std::string DocPlace() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string place(exe, static_cast<size_t>(n));
    place = place.substr(0, place.rfind('/'));
    place = place.substr(0, place.rfind('/') + 1) + "share/doc/quarn/";
    if (access(place.c_str(), R_OK) == 0) return place;
  }
  return "<prefix>/share/doc/quarn/ (/usr/local/ by make install, /usr/ by the package)";
}

int Refuse(const std::string& line, bool withHint) {
  std::string text = line;
  if (withHint) text += "; " + std::string(quarn::cli::kUsageHint);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  return kUsageError;
}

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const quarn::cli::Options options =
      quarn::cli::ParseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               std::getenv("QUARN_CHARSET"));
  if (!options.error.empty()) return Refuse("quarn: " + options.error, true);
  if (options.help) return Print(quarn::cli::HelpText(DocPlace()));
  if (options.version) return Print(quarn::cli::VersionText(QUARN_BUILD_VERSION));

  quarn::platform::LinuxFiles files;
  // Before anything of our own is opened, so the handle named is the board's.
  if (!options.dropFile.empty()) {
    const quarn::startup::CommandLine parsed =
        quarn::startup::ParseCommandLine(options.commandLine);
    if (!parsed.hasNode) return Refuse("quarn: --dropfile: the command line names no node", true);
    const std::string error =
        quarn::cli::ApplyDropFile(files, options.dropFile, parsed.node, options.stdio);
    if (!error.empty()) return Refuse(error, false);
  }

  quarn::platform::InstallSignalHandlers();
  quarn::platform::StdioRole role;
  quarn::platform::LinuxClock clock;
  quarn::platform::TerminalDisplay display(role);
  quarn::platform::LinuxKeyboard keyboard(role);
  quarn::platform::LinuxSerialKit serial(role);
  serial.SetUtf8(options.utf8);
  quarn::platform::Console console(&display);
  quarn::platform::StderrDiagnostics diagnostics(role, serial);

  quarn::DoorSession session;
  session.platform = {&files, &console, &keyboard, &clock, &serial, &diagnostics};
  try {
    quarn::startup::RunVisit(session, options.commandLine);
  } catch (const quarn::SessionOver&) {
    // Every way out of the visit arrives here.
  }
  console.Refresh();
  return 0;
}
