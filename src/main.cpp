// quarn: the elevator door. One process serves one caller visit on one node:
//   quarn [OPTIONS] N1 '#/srv/bbs/quarn/'
// Leading arguments that begin with "--" are options; the command-line text is
// the other arguments joined by single blanks. A visit exits 0 on every path;
// a usage error or a bad drop file exits 2 before any visit starts.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/check.h"
#include "cli/dropfile.h"
#include "cli/inside.h"
#include "cli/options.h"
#include "cli/recording.h"
#include "cli/sandbox.h"
#include "cli/tryvisit.h"
#include "door/state.h"
#include "platform/linux/linux.h"
#include "platform/linux/stderrdiagnostics.h"
#include "platform/platform.h"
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

// The folder for temporary files: the first of TMPDIR, TMP, TEMP and TEMPDIR
// that is set, else /tmp; "" with the reason in `problem` when it is no folder.
std::string TemporaryFolder(std::string& problem) {
  std::string folder = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      folder = value;
      break;
    }
  }
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    problem = std::strerror(errno);
    return "";
  }
  if (!S_ISDIR(info.st_mode)) {
    problem = std::strerror(ENOTDIR);
    return "";
  }
  return folder;
}

// The path from the root that a path names from the current directory.
std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

int Refuse(const std::string& line, bool withHint) {
  std::string text = line;
  if (withHint) text += "; " + std::string(quarn::cli::kUsageHint);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  return kUsageError;
}

void Warn(const std::string& line) {
  const std::string text = line + '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// --check, --inside, --clear-inside: the report on standard output, or the
// line that says why not on standard error.
int RunSysopTool(quarn::platform::LinuxFiles& files, const quarn::cli::Options& options) {
  quarn::platform::LinuxClock clock;
  std::string out;
  int status = 0;
  if (options.check) {
    status = quarn::cli::RunCheck(files, clock,
                                  {options.commandLine, options.dropFile, options.stdio}, out);
    if (status == quarn::cli::kCheckUsage) return Refuse(out.substr(0, out.size() - 1), true);
    return Print(out) == 0 ? status : 1;
  }
  status = options.inside ? quarn::cli::ListInside(files, options.commandLine, out)
                          : quarn::cli::ClearInside(files, clock, options.clearInside,
                                                    options.commandLine, out);
  if (status == 0) return Print(out);
  std::fputs(out.c_str(), stderr);
  return status;
}

// --try: the sandbox built from the folder, with the node folder made the
// current directory; the error line when it cannot be.
std::string EnterSandbox(quarn::platform::Files& files, const std::string& folder,
                         std::optional<quarn::cli::Sandbox>& sandbox) {
  const quarn::cli::DemoPlace demo =
      quarn::cli::FindDemo(files, std::getenv("QUARN_DEMO"), ProgramDirectory(), QUARN_SOURCE_DEMO);
  if (!demo.error.empty()) return demo.error;
  std::string problem;
  const std::string temp = TemporaryFolder(problem);
  if (temp.empty()) return "quarn: --try: no temporary folder: " + problem;
  quarn::cli::SandboxResult built = quarn::cli::BuildSandbox(files, folder, demo.folder, temp);
  if (!built.error.empty()) return built.error;
  if (chdir(built.sandbox.node.c_str()) != 0) {
    return "quarn: --try: cannot enter " + built.sandbox.node;
  }
  sandbox = std::move(built.sandbox);
  return "";
}

// What a --try visit records or replays; the mode's results once it is over.
struct TryRun {
  quarn::cli::TryMode mode = quarn::cli::TryMode::kPlay;
  std::string recordPath;  // absolute: the visit runs in the sandbox's node folder
  const quarn::cli::Recording* replayed = nullptr;
  std::string folder;
  quarn::cli::Recording recorded;
  std::vector<quarn::cli::StreamPlace> places;
};

// How long --connect waits for the board's socket to take the connection.
constexpr double kConnectSeconds = 10;

// --connect, before anything is written: "" with the connection in
// `connection` (-1 for none), else the error line.
std::string ConnectForBoard(const quarn::cli::Options& options, int& connection) {
  connection = -1;
  if (options.connect.empty()) return "";
  const quarn::platform::Connection made =
      quarn::platform::ConnectTo(options.connectHost, options.connectPort, kConnectSeconds);
  if (made.fd < 0) return "quarn: --connect " + options.connect + ": " + made.error;
  connection = made.fd;
  return "";
}

void RunSession(quarn::DoorSession& session, const std::string& commandLine) {
  try {
    quarn::startup::RunVisit(session, commandLine);
  } catch (const quarn::SessionOver&) {
    // Every way out of the visit arrives here.
  }
}

// One visit on the real platform; the terminal is restored when it returns.
// A standard stream closed at start is no keyboard, screen or channel. A
// replay reads no key and draws nothing. The plain line of a start-up stop to
// say now that the screen is given back ("" for none).
// connection: the caller's socket made by --connect, or -1.
std::string RunOneVisit(quarn::platform::LinuxFiles& files, const quarn::cli::Options& options,
                        const std::string& commandLine, int connection,
                        const quarn::platform::StandardStreams& streams, TryRun* run) {
  quarn::platform::InstallSignalHandlers();
  quarn::platform::StdioRole role;
  role.inputOpen = streams.open[STDIN_FILENO];
  role.outputOpen = streams.open[STDOUT_FILENO];
  const bool replay = run != nullptr && run->mode == quarn::cli::TryMode::kReplay;
  quarn::platform::LinuxClock clock;
  std::optional<quarn::platform::TerminalDisplay> display;
  std::optional<quarn::platform::LinuxKeyboard> keyboard;
  if (!replay) display.emplace(role), keyboard.emplace(role);
  quarn::platform::LinuxSerialKit serial(role);
  serial.SetUtf8(options.utf8);
  serial.SetRaw(options.raw);
  if (connection >= 0) serial.UseConnection(connection);
  quarn::platform::Console console(display ? &*display : nullptr);
  quarn::platform::StderrDiagnostics diagnostics(role, serial);

  quarn::DoorSession session;
  session.platform = {&files, &console, keyboard ? &*keyboard : nullptr,
                      &clock, &serial,  &diagnostics};
  std::optional<quarn::cli::TryVisit> tryVisit;
  if (run != nullptr) {
    tryVisit.emplace(run->mode, session.platform.keyboard, clock, serial, run->replayed);
    session.platform.keyboard = &tryVisit->Keyboard();
    session.platform.clock = &tryVisit->Clock();
    session.platform.serial = &tryVisit->Serial();
    tryVisit->Watch([&session] { return quarn::cli::ScriptPlace(session); });
  }
  RunSession(session, commandLine);
  console.Refresh();
  if (tryVisit) {
    run->recorded = tryVisit->Recorded(run->folder);
    run->places = tryVisit->Places();
  }
  return diagnostics.SayAfterScreen() ? session.visitLog.stopLine : std::string();
}

// The outcome of a --try visit: the recording written, the replay compared,
// the report printed; the sandbox removed unless kept.
int FinishTry(quarn::platform::Files& files, const quarn::cli::Options& options,
              const quarn::cli::Sandbox& sandbox, const TryRun& run) {
  int status = 0;
  if (run.mode == quarn::cli::TryMode::kReplay) {
    const std::string difference =
        quarn::cli::FirstDifference(run.replayed->remote, run.recorded.remote, run.places);
    const std::string head = "quarn --replay: " + options.replay;
    status =
        Print(difference.empty() ? head + ": the caller is sent the same\n"
                                 : head + ": the caller is sent something else\n" + difference);
    if (!difference.empty()) status = 1;
  } else {
    status = Print(quarn::cli::SandboxReport(files, sandbox, options.keep));
    if (run.mode == quarn::cli::TryMode::kRecord) {
      const std::string error = quarn::cli::SaveRecording(files, run.recordPath, run.recorded);
      if (!error.empty()) {
        Refuse("quarn: --record: " + error, false);
        status = 1;
      }
    }
  }
  if (options.keep && run.mode == quarn::cli::TryMode::kReplay) {
    Print("  the installation is kept in " + sandbox.root + "\n");
  }
  if (!options.keep) quarn::cli::RemoveSandbox(files, sandbox);
  return status;
}

// --try, --record, --replay: the visit on a throw-away installation; the
// exit status. A recording that cannot be replayed or written stops before
// anything is built.
int RunTry(quarn::platform::LinuxFiles& files, const quarn::cli::Options& options,
           const quarn::platform::StandardStreams& streams) {
  quarn::cli::ParsedRecording replayed;
  TryRun run;
  run.folder = options.tryFolder;
  if (!options.replay.empty()) {
    replayed = quarn::cli::LoadRecording(files, options.replay);
    if (!replayed.recording) return Refuse("quarn: --replay: " + replayed.error, false);
    run.mode = quarn::cli::TryMode::kReplay;
    run.replayed = &*replayed.recording;
  } else if (!options.record.empty()) {
    run.mode = quarn::cli::TryMode::kRecord;
    run.recordPath = AbsolutePath(options.record);
    // Found out before the visit, not after the author played it through.
    const std::string folder = run.recordPath.substr(0, run.recordPath.rfind('/') + 1);
    if (access(folder.c_str(), W_OK) != 0) {
      return Refuse("quarn: --record: cannot write the recording " + options.record, false);
    }
  }
  std::optional<quarn::cli::Sandbox> sandbox;
  quarn::platform::LinuxFiles sandboxFiles;
  const std::string error = EnterSandbox(sandboxFiles, options.tryFolder, sandbox);
  if (!error.empty()) return Refuse(error, false);
  const std::string stopLine = RunOneVisit(files, options, sandbox->commandLine, -1, streams, &run);
  if (!stopLine.empty()) Warn(stopLine);
  return FinishTry(files, options, *sandbox, run);
}

}  // namespace

int main(int argc, char** argv) {
  // A block read buffer (64 KB and more) gets pages of its own, given back
  // when it is freed: a node waiting at a prompt keeps no pages of the files
  // it read at start-up.
  mallopt(M_MMAP_THRESHOLD, 48 * 1024);
  mallopt(M_TOP_PAD, 16 * 1024);
  // First of all, so that nothing of ours lands on a closed standard stream.
  const quarn::platform::StandardStreams streams = quarn::platform::NoteStandardStreams();
  const quarn::cli::Options options =
      quarn::cli::ParseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               std::getenv("QUARN_CHARSET"));
  if (!options.error.empty()) return Refuse("quarn: " + options.error, true);
  if (options.help) return Print(quarn::cli::HelpText(DocPlace()));
  if (options.version) return Print(quarn::cli::VersionText(QUARN_BUILD_VERSION));

  if (!options.nodeDir.empty() && chdir(options.nodeDir.c_str()) != 0) {
    return Refuse(
        "quarn: --node-dir " + options.nodeDir + ": cannot enter: " + std::strerror(errno), false);
  }
  quarn::platform::LinuxFiles files;
  if (options.check || options.inside || !options.clearInside.empty()) {
    return RunSysopTool(files, options);
  }
  // Before anything of our own is opened, so the handle named is the board's.
  std::string commandLine = options.commandLine;
  quarn::cli::DropFile drop;
  if (!options.dropFile.empty()) {
    const std::string error = quarn::cli::ReadDropFile(files, options.dropFile, drop,
                                                       options.stdio || !options.connect.empty());
    if (!error.empty()) return Refuse(error, false);
  }
  int connection = -1;
  if (const std::string error = ConnectForBoard(options, connection); !error.empty()) {
    return Refuse(error, false);
  }
  if (!options.dropFile.empty()) {
    const quarn::cli::NodeChoice choice =
        quarn::cli::ChooseNode(options.commandLine, drop, options.dropFile);
    if (!choice.warning.empty()) Warn(choice.warning);
    const std::string error = quarn::cli::WriteNodeFiles(files, options.dropFile, drop, choice.node,
                                                         options.stdio, std::max(connection, 0));
    if (!error.empty()) return Refuse(error, false);
    commandLine = choice.commandLine;
  }

  if (options.tryFolder.empty()) {
    const std::string stopLine =
        RunOneVisit(files, options, commandLine, connection, streams, nullptr);
    if (!stopLine.empty()) Warn(stopLine);
    return 0;
  }
  return RunTry(files, options, streams);
}
