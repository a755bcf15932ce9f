// igmcheck: finds the mistakes of IGM control files and scripts without
// running them, one line per finding, the way compilers report:
//   igmcheck [--dialect host|lord] [--quiet] FILE|DIR...
// Exit status 0 clean, 1 warnings only, 2 errors or a bad command line. It
// never writes a file.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/checker.h"
#include "checker/findings.h"
#include "platform/linux/linux.h"
#include "script/runner.h"
#include "session/doorsession.h"

namespace {

constexpr const char* kUsage =
    "usage: igmcheck [--dialect host|lord] [--quiet] FILE|DIR...\n"
    "Checks IGMLIST.DAT (the control file of each floor), IGM control files\n"
    "(.ZOR, .LOR, and the first script each names), scripts and the scripts\n"
    "they /LOAD:, without running them. A folder is\n"
    "checked as a home directory: its control files, its igmlist.txt, what\n"
    "they reach, and (with a note) the scripts nothing reaches.\n"
    "  FILE:LINE: error: ...    the line raises a script error when it runs\n"
    "  FILE:LINE: warning: ...  legal, but almost always a mistake\n"
    "  FILE: note: ...          worth knowing; changes no exit status\n"
    "Options:\n"
    "  --dialect host|lord  the dialect of scripts named directly (default: their header)\n"
    "  --quiet              print nothing; the exit status tells\n"
    "  --help, --version    print this text or the version and exit\n"
    "Exit status: 0 clean, 1 warnings only, 2 errors or a bad command line.\n";

constexpr std::string_view kDialectOption = "--dialect";

struct Options {
  // Stays at this value when no --dialect is given; when the option is repeated, the last one
  // wins.
  std::optional<quarn::script::Dialect> dialect = quarn::checker::kDialectFromHeader;
  bool quiet = false;
  std::vector<std::string> files;
};

// Hands back status 2 so that a caller can report and leave in one return statement. The message
// goes to stderr, which keeps stdout for findings, help and version text.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "igmcheck: %s\nTry 'igmcheck --help'.\n", why.c_str());
  return 2;
}

// -1 when the arguments are good; otherwise the exit status to leave with.
int ParseArguments(int argc, char** argv, Options& options) {
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A single dash does not make an option, so "-x" is taken as a path. After "--" every argument
    // is a path, even "--quiet" or a second "--".
    if (onlyFiles || !arg.starts_with("--")) {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--help") {
      // Leaves at once: arguments after it are not looked at, but a bad option before it has
      // already been refused with 2.
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("igmcheck %s\n", quarn::kVersionText);
      return 0;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == kDialectOption || arg.starts_with(std::string(kDialectOption) + "=")) {
      // For "--dialect=lord" the name starts at index 10, after the nine characters and the "=". A
      // bare "--dialect" has only nine, and substr throws when the start lies past the end, so min
      // holds it to 9 and gives an empty name.
      std::string_view name = arg.substr(std::min(arg.size(), kDialectOption.size() + 1));
      // The two-word form takes the next argument and steps i past it, or the loop would read
      // "lord" as a path. As the last argument it leaves the name empty, which the next test
      // refuses.
      if (arg == kDialectOption) name = i + 1 < argc ? argv[++i] : "";
      if (name != "host" && name != "lord") return Refuse("--dialect is host or lord");
      options.dialect =
          name == "lord" ? quarn::script::Dialect::kLord : quarn::script::Dialect::kHost;
    } else {
      return Refuse("unknown option " + std::string(arg));
    }
  }
  // Tested after the loop because paths and options may come in any order.
  if (options.files.empty()) return Refuse("no file to check");
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Status 0 from --help or --version ends the run here too; only -1 goes on to the checks.
  if (const int status = ParseArguments(argc, argv, options); status >= 0) return status;
  quarn::platform::LinuxFiles files;
  quarn::checker::Findings findings;
  quarn::checker::Checker checker(files, options.dialect, findings);
  // All paths report into the same findings, so the summary and exit status cover the whole
  // command line.
  for (const std::string& file : options.files) checker.CheckPath(file);
  if (!options.quiet) {
    for (const quarn::checker::Finding& finding : findings.all()) {
      std::printf("%s\n", quarn::checker::FormatFinding(finding).c_str());
    }
    std::printf("%s\n", findings.Summary().c_str());
  }
  // Taken from the findings whether or not they were printed, so --quiet does not change it.
  return findings.ExitStatus();
}
