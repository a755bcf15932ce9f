/*
 * Lists the players whose record is marked as in the program, and blanks one such mark. Both tools
 * let Prepare fill a DoorSession from the command line, look up players through a ReadOnlyFiles
 * wrapper, and turn a Fault into one line in `out` and a return code. Clearing goes past the
 * wrapper for its two writes, the marker byte and then the log line.
 */
#include "cli/inside.h"

#include "cli/readonlyfiles.h"
#include "door/visitlog.h"
#include "hostdata/filenames.h"
#include "hostdata/hostconfig.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "startup/startup.h"

namespace quarn::cli {
namespace {

// An empty list and a marker that is already blank count as done too, so 0 does not say that
// anything was found or written.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::string FaultLine(const std::string& option, const Fault& fault) {
  return "quarn: " + option + ": " + fault.what() + "\n";
}

// The session's node, home and data directory, read without writing
// anything; "" or the usage line.
std::string Prepare(DoorSession& session, const std::string& option,
                    const std::string& commandLine) {
  const startup::CommandLine parsed = startup::ParseCommandLine(commandLine);
  // With both items absent, the node is the one named in the message.
  if (!parsed.hasNode || !parsed.hasHome) {
    return "quarn: " + option + ": the command line names no " +
           (parsed.hasNode ? "home directory (#)" : "node (N)") + "\n";
  }
  // ReadHostConfig is given nothing but the session, so node and home must be in place before the
  // call.
  session.nodeNumber = parsed.node;
  session.homeDirectory = parsed.homeDirectory;
  hostdata::ReadHostConfig(session);
  return "";
}

}  // namespace

int ListInside(platform::Files& files, const std::string& commandLine, std::string& out) {
  // Declared before the session, which holds a plain pointer to it, and so destroyed after it.
  ReadOnlyFiles readOnly(files);
  DoorSession session;
  session.platform.files = &readOnly;
  try {
    if (std::string usage = Prepare(session, "--inside", commandLine); !usage.empty()) {
      out += usage;
      return kUsage;
    }
    const std::string players =
        files.FullPath(session.host.dataDirectory + std::string(hostdata::kPlayersFile));
    // The whole list is gathered before a line is appended, so a Fault during the search leaves no
    // half list in `out`.
    const std::vector<hostdata::MarkedPlayer> marked = hostdata::FindMarkedPlayers(session);
    for (const hostdata::MarkedPlayer& player : marked) {
      out += player.name + " (record " + std::to_string(player.recordNumber) + ")\n";
    }
    out += std::to_string(marked.size()) + (marked.size() == 1 ? " player" : " players") +
           " marked inside in " + players + "\n";
    return kDone;
  } catch (const Fault& fault) {
    out += FaultLine("--inside", fault);
    return kFailed;
  }
}

int ClearInside(platform::Files& files, platform::Clock& clock, const std::string& name,
                const std::string& commandLine, std::string& out) {
  ReadOnlyFiles readOnly(files);
  DoorSession session;
  session.platform.files = &readOnly;
  session.platform.clock = &clock;
  try {
    if (std::string usage = Prepare(session, "--clear-inside", commandLine); !usage.empty()) {
      out += usage;
      return kUsage;
    }
    const std::string path = session.host.dataDirectory + std::string(hostdata::kPlayersFile);
    const std::optional<int64_t> n = hostdata::FindPlayerRecord(session, name);
    // Tests whether a record was found, not whether its number is zero.
    if (!n) {
      out += "quarn: --clear-inside: no player \"" + name + "\" in " + files.FullPath(path) + "\n";
      return kFailed;
    }
    const std::string where = "record " + std::to_string(*n);
    // Opened through `files`, since the session's wrapper is read-only.
    const auto file =
        files.OpenRecords(path, hostdata::kRecordLength, platform::RecordAccess::kReadWrite);
    const size_t at = static_cast<size_t>(hostdata::kMarker.offset + hostdata::kInProgramAt);
    // Anything but '+' counts as not marked, and the return comes before both the write and the
    // log line.
    if (file->Read(*n)[at] != '+') {
      out += name + " (" + where + ") is not marked inside: nothing written\n";
      return kDone;
    }
    // One byte is written, not the record read above, so other fields that a running visit changes
    // meanwhile are kept. Logging comes after it, so a failed write leaves no entry claiming
    // success.
    file->WriteWithin(*n, at, " ");
    session.platform.files = &files;  // the log line is the one thing written
    session.stepName.clear();         // no step of a visit is in force
    door::LogEvent(session, "marker-cleared", path, "player " + name + " " + where);
    out += "cleared the in-program marker of " + name + " (" + where + ") in " +
           files.FullPath(path) + "\n";
    return kDone;
  } catch (const Fault& fault) {
    out += FaultLine("--clear-inside", fault);
    return kFailed;
  }
}

}  // namespace quarn::cli
