/*
 * Makes a dry run of start-up for one command line and reports the outcome line by line. RunCheck
 * turns a drop file, if one is given, into node files held in memory, then fills a DoorSession
 * that reads through ReadOnlyFiles, and the functions above it run start-up's readers on that
 * session. The order matters, because readers leave values in the session for later ones: the host
 * config gives the data directory, the modem file the caller, the name list the player, the IGM
 * list the floors. Report counts errors and warnings as lines are added, and its error count
 * decides the exit status.
 */
#include "cli/check.h"

#include <climits>
#include <functional>
#include <vector>
#include "door/state.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "script/state.h"

#include "checker/checker.h"
#include "checker/findings.h"
#include "cli/dropfile.h"
#include "cli/readonlyfiles.h"
#include "door/seriallink.h"
#include "door/statusline.h"
#include "door/stopline.h"
#include "hostdata/filenames.h"
#include "hostdata/hostconfig.h"
#include "hostdata/playerrecord.h"
#include "platform/linux/linux.h"
#include "script/floormenu.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"
#include "startup/hosttables.h"
#include "startup/settings.h"
#include "startup/startup.h"

namespace quarn::cli {
namespace {

// Joined straight onto homeDirectory, like the other names in the home directory, so homeDirectory
// has to end in its own separator.
constexpr const char* kElevatorScript = "igmlist.txt";

// The lines of the report and what they add up to.
class Report {
 public:
  // Keeps a reference, so the string must outlive the Report; lines land in it at once and are not
  // held back until the end.
  explicit Report(std::string& out) : out_(out) {}
  void Ok(const std::string& path, const std::string& detail = "") {
    Put(path + ": OK" + (detail.empty() ? "" : " (" + detail + ")"));
  }
  void Warning(const std::string& path, const std::string& what) {
    ++warnings_;
    Put(path + ": warning: " + what);
  }
  void Error(const std::string& path, const std::string& what) {
    ++errors_;
    Put(path + ": error: " + what);
  }
  void Put(const std::string& line) { out_ += line + "\n"; }
  // Adds the totals of one script's findings. The finding lines themselves go through Put, which
  // counts nothing, so a finding is not counted twice.
  void Count(const checker::Findings& findings) {
    errors_ += findings.errors();
    warnings_ += findings.warnings();
  }
  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

 private:
  std::string& out_;
  int errors_ = 0;
  int warnings_ = 0;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs one reading of start-up; a Fault is the file's error line. True when
// the reading went through.
bool Read(Report& report, const std::string& shown, const std::function<void()>& reading) {
  // Only a Fault becomes a report line; any other exception passes through and ends the check. The
  // reason is preferred because the path is already in front of it, and what() stands in when the
  // reason is empty.
  try {
    reading();
    return true;
  } catch (const Fault& fault) {
    report.Error(shown, fault.reason().empty() ? fault.what() : fault.reason());
    return false;
  }
}

// What the check functions share. It holds references, so the session, files and report in
// RunCheck must live as long as it does. fromDropFile changes only the wording of the node file
// lines, not what is read.
struct Check {
  DoorSession& session;
  ReadOnlyFiles& files;
  Report& report;
  bool fromDropFile = false;

  std::string Full(const std::string& path) { return files.FullPath(path); }
};

// Tests the resolved directory but shows it as the command line wrote it. A false result makes
// RunCheck skip the home files; the node files are still checked, so one run can report problems
// in both places.
bool CheckHome(Check& c) {
  const std::string& home = c.session.homeDirectory;
  const std::string why = c.files.DirectoryProblem(home);
  const std::string written = c.session.visitLog.homeAsWritten;
  const std::string shown = c.Full(written);
  if (!why.empty()) {
    c.report.Error(shown, "the home directory " + written + " (from the command line): " + why);
    return false;
  }
  c.report.Ok(shown, "the home directory " + written);
  return true;
}

// Port 0 is tested first, so it means a local session whatever useFossil says. The node files made
// for a standard input and output caller hold port 1 with useFossil 1 and reach the second case;
// port 5 with useFossil 0 gives "port 5".
std::string ChannelText(const platform::ModemSettings& modem) {
  if (modem.port == 0) return "a local session";
  if (modem.useFossil != 0) return "the caller on standard input and output";
  return "port " + std::to_string(modem.port);
}

// ZORVANE.<n>, the data directory it names, the modem and time-left files.
bool CheckNodeFiles(Check& c) {
  DoorSession& s = c.session;
  const std::string config = hostdata::HostConfigFileName(s.nodeNumber);
  // Nothing after this can be checked without the config, since it names the data directory, so a
  // failure ends the function. Failures of the modem and time-left files below are reported but
  // leave the result alone.
  if (!Read(c.report, c.Full(config), [&] { hostdata::ReadHostConfig(s); })) return false;
  c.report.Ok(c.Full(config), "data directory " + Quoted(s.host.dataDirectory));
  const std::string held = c.fromDropFile ? ", in memory from the drop file" : "";
  const std::string modem = hostdata::ModemFileName(s.nodeNumber);
  if (Read(c.report, c.Full(modem), [&] { door::ReadModemFile(s); })) {
    c.report.Ok(c.Full(modem),
                "caller " + Quoted(s.modem.callerName) + ", " + ChannelText(s.modem) + held);
  }
  const std::string left = hostdata::TimeLeftFileName(s.nodeNumber);
  if (Read(c.report, c.Full(left), [&] { door::LoadTime(s); })) {
    const std::string text =
        door::ClockText(s.time.minutesLeft, s.time.secondsLeft) + " left" + held;
    // Looks at whole minutes only: 0 minutes 59 seconds gives the warning, 1 minute 0 seconds is
    // OK.
    if (s.time.minutesLeft < 1) {
      c.report.Warning(c.Full(left), text + ": less than a minute, a visit ends at once");
    } else {
      c.report.Ok(c.Full(left), text);
    }
  }
  // Decides the result: with an unusable data directory, RunCheck leaves out CheckHostData, whose
  // files all lie in it.
  const std::string why = c.files.DirectoryProblem(s.host.dataDirectory);
  if (!why.empty()) {
    c.report.Error(c.Full(s.host.dataDirectory), "the data directory " +
                                                     Quoted(s.host.dataDirectory) + " of " +
                                                     config + " record 6: " + why);
    return false;
  }
  return true;
}

// Expects s.player.playerName to be set already, as CheckHostData does just before the call. An
// unreadable file and a player who is not in it are both errors, since either one stops a visit.
void CheckPlayer(Check& c) {
  DoorSession& s = c.session;
  const std::string players = s.host.dataDirectory + std::string(hostdata::kPlayersFile);
  const std::string who = "the player " + Quoted(s.player.playerName);
  bool found = false;
  try {
    found = hostdata::LoadPlayerRecord(s);
  } catch (const Fault& fault) {
    // There is no separate signal for a missing file, so the reason's text is compared with the
    // one a directory lookup of the same path gives. When they differ, the reason is reported as
    // it stands.
    std::string why = fault.reason().empty() ? fault.what() : fault.reason();
    // Missing: the directory lookup fails the same way (a directory there opens as one).
    if (why == c.files.DirectoryProblem(players)) {
      why += ": a visit creates it empty, then stops (" + who + " is not in it)";
    }
    c.report.Error(c.Full(players), why);
    return;
  }
  if (!found) {
    c.report.Error(c.Full(players), who + " is not in that file");
    return;
  }
  const std::string where = "record " + std::to_string(s.player.recordNumber);
  c.report.Ok(c.Full(players), who + ", " + where);
  const std::string& marker = s.player.markerField;
  // The size is tested first because the field may be too short to hold the mark; such a field
  // counts as not marked. The mark is a warning, so it does not change the exit status.
  if (marker.size() > static_cast<size_t>(hostdata::kInProgramAt) &&
      marker[hostdata::kInProgramAt] == '+') {
    c.report.Warning(c.Full(players),
                     who + " (" + where + ") is marked inside: in on another node, or left " +
                         "there by a visit that did not end (quarn --clear-inside)");
  }
}

// Stuff.Dat, NAMELIST.DAT and PLAYERS.DAT in the data directory.
void CheckHostData(Check& c) {
  DoorSession& s = c.session;
  const std::string stuff = s.host.dataDirectory + std::string(hostdata::kHostTablesFile);
  // A failure here is reported and the name list is still read, as the caller's lookup does not
  // depend on this result.
  if (Read(c.report, c.Full(stuff), [&] { startup::ReadHostTables(s); })) {
    c.report.Ok(c.Full(stuff));
  }
  const std::string names = s.host.dataDirectory + std::string(hostdata::kNameListFile);
  std::string player;
  // The lookup uses the caller name that CheckNodeFiles read from the modem file. A list that
  // cannot be read and a list without the caller are reported apart, and both end here because
  // there is no player name to look for.
  if (!Read(c.report, c.Full(names),
            [&] { player = hostdata::LookUpPlayerName(s, s.modem.callerName); })) {
    return;
  }
  if (player.empty()) {
    c.report.Error(c.Full(names), "no line for the caller " + Quoted(s.modem.callerName) +
                                      " (the name in " + hostdata::ModemFileName(s.nodeNumber) +
                                      ")");
    return;
  }
  c.report.Ok(c.Full(names), "caller " + Quoted(s.modem.callerName) + " is " + Quoted(player));
  // Must be stored before CheckPlayer runs, which takes the name from the session.
  s.player.playerName = player;
  CheckPlayer(c);
}

// One script or floor with igmcheck's checks; its findings as FILE:LINE lines.
void CheckScripts(Check& c, const std::string& path, const std::string& label,
                  std::optional<script::Dialect> dialect) {
  // A fresh set for each script, so the summary speaks of this script alone and Count adds its
  // numbers to the report once.
  checker::Findings findings;
  checker::Checker(c.files, dialect, findings).CheckPath(path);
  if (findings.all().empty()) {
    c.report.Ok(path, label);
    return;
  }
  c.report.Put(path + ": " + label + ": " + findings.Summary());
  for (const checker::Finding& finding : findings.all()) {
    c.report.Put(checker::FormatFinding(finding));
  }
  c.report.Count(findings);
}

void CheckFloors(Check& c) {
  DoorSession& s = c.session;
  // Filled by ReadIgmList, which must have gone through first. Floors are numbered from 1 while
  // the list starts at 0, so floor 1 is list[0].
  const auto& list = s.settings.installedIgmList;
  for (size_t n = 1; n <= list.size(); ++n) {
    const std::string label = "floor " + std::to_string(n);
    const std::string name = script::ControlFileFor(s, static_cast<int>(n));
    // An empty name means that no control file was found for the entry. The error is counted and
    // the loop goes on, so one bad floor does not hide the others.
    if (name.empty()) {
      // Blanks at the end are cut so that the extensions in the message follow the name directly.
      const std::string entry = TrimRight(list[n - 1]);
      c.report.Error(c.Full(s.homeDirectory + entry),
                     label + ": no control file " + entry + ".ZOR or " + entry +
                         ".LOR (script error 14 when it is chosen)");
      continue;
    }
    CheckScripts(c, c.Full(s.homeDirectory + name), label, checker::kDialectFromHeader);
  }
}

// QuarnIgm.Cfg, IGMLIST.DAT, the elevator script and the floors.
void CheckHomeFiles(Check& c) {
  DoorSession& s = c.session;
  // Taken before the settings are read: if the list of would-be writes has grown afterwards, the
  // reader tried to write a default. The count is compared, rather than tested for zero, because
  // an earlier reading may already have added to the list.
  const size_t writes = c.files.wouldWrite().size();
  const std::string settings = c.Full(s.homeDirectory + std::string(hostdata::kSettingsFile));
  if (Read(c.report, settings, [&] { startup::ReadSettings(s); })) {
    if (c.files.wouldWrite().size() > writes) {
      c.report.Warning(settings, "missing or short: a visit writes a default (3 trips a day)");
    } else {
      c.report.Ok(settings, s.settings.tripsPerDayText + " trips a day");
    }
  }
  const std::string list = c.Full(s.homeDirectory + std::string(hostdata::kIgmListFile));
  // Without the list there are no floors to go through, so the elevator script and the floors are
  // left out. A failure of the settings above does not stop the function.
  if (!Read(c.report, list, [&] { startup::ReadIgmList(s); })) return;
  const size_t floors = s.settings.installedIgmList.size();
  // An empty list is a warning only: the elevator script is still checked, and CheckFloors then
  // has nothing to loop over.
  if (floors == 0) {
    c.report.Warning(list, "no floor is listed");
  } else {
    c.report.Ok(list, std::to_string(floors) + (floors == 1 ? " floor" : " floors"));
  }
  CheckScripts(c, c.Full(s.homeDirectory + kElevatorScript), "the elevator script",
               script::Dialect::kHost);
  CheckFloors(c);
}

// The drop file: read, its node chosen, its node files made in memory.
bool CheckDropFile(platform::Files& files, const CheckRequest& request, Report& report,
                   std::string& commandLine, std::vector<platform::TextFile>& nodeFiles) {
  DropFile drop;
  const std::string shown = files.FullPath(request.dropFile);
  const std::string error = ReadDropFile(files, request.dropFile, drop);
  if (!error.empty()) {
    // ReadDropFile's messages begin with "quarn: ". The text up to the first colon and blank is
    // cut, as Error puts the path and "error: " in front.
    report.Error(shown, error.substr(error.find(": ") + 2));
    return false;
  }
  const NodeChoice choice = ChooseNode(commandLine, drop, request.dropFile);
  report.Ok(shown, "caller " + Quoted(drop.callerName) + ", " + std::to_string(drop.minutesLeft) +
                       " minutes, node " + std::to_string(drop.node));
  // Cuts the 16 characters of "quarn: warning: ", since Warning adds its own word. ChooseNode's
  // message must keep that exact beginning.
  if (!choice.warning.empty()) report.Warning(shown, choice.warning.substr(16));
  const DropChannel channel = request.forceStdio ? DropChannel::kStdio : drop.channel;
  int port = 0;
  if (channel == DropChannel::kDescriptor) {
    // A handle above INT_MAX cannot be a descriptor and must not be narrowed to int, so it counts
    // as not open without being asked about.
    port = drop.handle > INT_MAX ? -1 : platform::HandedOverPort(static_cast<int>(drop.handle));
    if (port < 0) {
      // Only a warning here, while WriteNodeFiles treats the same case as an error: the handle
      // belongs to a visit the board starts, and a check run by hand does not have it. The
      // handle's number then serves as the port, so that the modem file can still be made and
      // read.
      report.Warning(shown, "the comm handle " + std::to_string(drop.handle) +
                                " is not open here (the board hands it over to a visit)");
      port = static_cast<int>(drop.handle > INT_MAX ? INT_MAX : drop.handle);
    }
  }
  // Uses the chosen node, not the drop file's, because the node files are named after it and
  // start-up looks for the node on the command line.
  nodeFiles = NodeFiles(drop, channel, port, choice.node);
  commandLine = choice.commandLine;
  return true;
}

}  // namespace

int RunCheck(platform::Files& files, platform::Clock& clock, const CheckRequest& request,
             std::string& out) {
  Report report(out);
  std::string commandLine = request.commandLine;
  std::vector<platform::TextFile> nodeFiles;
  // An unusable drop file ends the check with its error line alone, without the closing totals.
  if (!request.dropFile.empty() && !CheckDropFile(files, request, report, commandLine, nodeFiles)) {
    return kCheckStops;
  }
  // Parsed after CheckDropFile, which may have put the drop file's node in front of the command
  // line.
  const startup::CommandLine parsed = startup::ParseCommandLine(commandLine);
  if (!parsed.hasNode || !parsed.hasHome) {
    // Assigns instead of appending, so the usage error is the one line left even when the drop
    // file has already added its own.
    out = std::string("quarn: --check: the command line names no ") +
          (parsed.hasNode ? "home directory (#)" : "node (N)") + ": quarn --check N1 '#HOME'\n";
    return kCheckUsage;
  }
  ReadOnlyFiles readOnly(files, nodeFiles);
  platform::Console console;
  DoorSession session;
  // The session gets plain pointers to objects of this function, so it must not be used after the
  // function returns.
  session.platform.files = &readOnly;
  session.platform.console = &console;
  session.platform.clock = &clock;
  session.nodeNumber = parsed.node;
  session.homeDirectory = parsed.homeDirectory;
  session.visitLog.homeAsWritten = parsed.homeAsWritten;
  Check check{session, readOnly, report, !request.dropFile.empty()};
  const bool home = CheckHome(check);
  // The host data needs the data directory and the caller from the node files; the home files need
  // only a usable home directory. Hence the two conditions are independent.
  if (CheckNodeFiles(check)) CheckHostData(check);
  if (home) CheckHomeFiles(check);
  report.Put(std::to_string(report.errors()) + " errors, " + std::to_string(report.warnings()) +
             " warnings: " +
             (report.errors() > 0 ? "a visit or a floor would stop" : "a visit would start"));
  // Warnings do not count: 0 errors and 3 warnings still give kCheckClean.
  return report.errors() > 0 ? kCheckStops : kCheckClean;
}

}  // namespace quarn::cli
