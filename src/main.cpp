// quarn: the elevator door. One process serves one caller visit on one node:
//   quarn [OPTIONS] N1 '#/srv/bbs/quarn/'
// Leading arguments that begin with "--" are options; the command-line text is
// the other arguments joined by single blanks. A visit exits 0 on every path;
// a usage error or a bad drop file exits 2 before any visit starts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/dropfile.h"
#include "cli/options.h"
#include "cli/sandbox.h"
#include "platform/linux/linux.h"
#include "platform/linux/stderrdiagnostics.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "startup/startup.h"

#ifndef QUARN_BUILD_VERSION
#define QUARN_BUILD_VERSION "unknown"
#endif
#ifndef QUARN_SOURCE_DEMO
#define QUARN_SOURCE_DEMO ""
#endif

namespace {

constexpr int kUsageError = 2;

// The folder of the running program (<prefix>/bin); "" when it cannot be told.
std::string ProgramDirectory() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  const std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// The installed docs beside the running program (<prefix>/bin/quarn ->
// <prefix>/share/doc/quarn/); where there are none, where an install puts them.
std::string DocPlace() {
  const std::string program = ProgramDirectory();
  if (!program.empty()) {
    const std::string place = program.substr(0, program.rfind('/') + 1) + "share/doc/quarn/";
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

// --try: the sandbox built from the folder, with the node folder made the
// current directory; the error line when it cannot be.
std::string EnterSandbox(quarn::platform::Files& files, const std::string& folder,
                         std::optional<quarn::cli::Sandbox>& sandbox) {
  const quarn::cli::DemoPlace demo =
      quarn::cli::FindDemo(files, std::getenv("QUARN_DEMO"), ProgramDirectory(), QUARN_SOURCE_DEMO);
  if (!demo.error.empty()) return demo.error;
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return "quarn: --try: no temporary folder: " + ec.message();
  quarn::cli::SandboxResult built = quarn::cli::BuildSandbox(files, folder, demo.folder, temp);
  if (!built.error.empty()) return built.error;
  if (chdir(built.sandbox.node.c_str()) != 0) {
    return "quarn: --try: cannot enter " + built.sandbox.node.string();
  }
  sandbox = std::move(built.sandbox);
  return "";
}

// One visit on the real platform; the terminal is restored when it returns.
// A standard stream closed at start is no keyboard, screen or channel.
void RunOneVisit(quarn::platform::LinuxFiles& files, const std::string& commandLine, bool utf8,
                 const quarn::platform::StandardStreams& streams) {
  quarn::platform::InstallSignalHandlers();
  quarn::platform::StdioRole role;
  role.inputOpen = streams.open[STDIN_FILENO];
  role.outputOpen = streams.open[STDOUT_FILENO];
  quarn::platform::LinuxClock clock;
  quarn::platform::TerminalDisplay display(role);
  quarn::platform::LinuxKeyboard keyboard(role);
  quarn::platform::LinuxSerialKit serial(role);
  serial.SetUtf8(utf8);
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
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that nothing of ours lands on a closed standard stream.
  const quarn::platform::StandardStreams streams = quarn::platform::NoteStandardStreams();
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

  std::optional<quarn::cli::Sandbox> sandbox;
  if (!options.tryFolder.empty()) {
    quarn::platform::LinuxFiles sandboxFiles;
    const std::string error = EnterSandbox(sandboxFiles, options.tryFolder, sandbox);
    if (!error.empty()) return Refuse(error, false);
  }

  RunOneVisit(files, sandbox ? sandbox->commandLine : options.commandLine, options.utf8, streams);
  if (sandbox) return Print(quarn::cli::SandboxReport(files, *sandbox));
  return 0;
}
