/*
 * Words the one-line explanation of why a node did not start. StopLine first asks DirectoryStop
 * whether the directory holding the file is itself the trouble, and otherwise lets AsWritten
 * describe the file. Both sort a path by its prefix, the home directory before the data directory,
 * and name the place where the sysop set it.
 */
#include "door/stopline.h"

#include "door/state.h"
#include "hostdata/filenames.h"
#include "hostdata/state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::door {
namespace {

constexpr int kDataDirectoryRecord = 6;

// An empty prefix matches nothing; otherwise a directory not yet known would claim every path. The
// comparison is by characters, so it relies on the directory ending in its separator.
bool HasPrefix(const std::string& path, const std::string& prefix) {
  return !prefix.empty() && path.size() >= prefix.size() &&
         path.compare(0, prefix.size(), prefix) == 0;
}

// The home as written joined to a name with the separator the sysop used.
std::string UnderHome(const std::string& written, const std::string& name) {
  if (written.empty()) return name;
  const char last = written.back();
  if (last == '/' || last == '\\') return written + name;
  // A backslash is used only where the home has backslashes and no slash: C:\QARN gives
  // C:\QARN\IGMLIST.DAT, while a mixed or plain name gets a slash.
  const bool backslashes =
      written.find('\\') != std::string::npos && written.find('/') == std::string::npos;
  return written + (backslashes ? '\\' : '/') + name;
}

std::string HomeWritten(DoorSession& session) {
  const std::string& written = session.visitLog.homeAsWritten;
  // With no written form on record, the resolved directory stands in.
  return written.empty() ? std::string(session.homeDirectory) : written;
}

std::string DataSource(DoorSession& session) {
  return "the data directory \"" + session.host.dataDirectory + "\" of " +
         hostdata::HostConfigFileName(session.nodeNumber) + " record " +
         std::to_string(kDataDirectoryRecord);
}

// A file under a directory that cannot be opened: the directory instead.
std::string DirectoryStop(DoorSession& session, const std::string& path) {
  platform::Files& files = *session.platform.files;
  if (HasPrefix(path, session.homeDirectory)) {
    const std::string why = files.DirectoryProblem(session.homeDirectory);
    if (!why.empty()) {
      return "the home directory " + HomeWritten(session) + " (from the command line): " + why;
    }
  } else if (HasPrefix(path, session.host.dataDirectory)) {
    const std::string why = files.DirectoryProblem(session.host.dataDirectory);
    if (!why.empty()) {
      return DataSource(session) + " (" + files.FullPath(session.host.dataDirectory) + "): " + why;
    }
  }
  // Empty means no directory problem was found, and StopLine goes on to name the file.
  return "";
}

}  // namespace

std::string AsWritten(DoorSession& session, const std::string& path) {
  platform::Files& files = *session.platform.files;
  if (HasPrefix(path, session.homeDirectory)) {
    return UnderHome(HomeWritten(session), path.substr(session.homeDirectory.size())) +
           " (the home directory from the command line)";
  }
  if (HasPrefix(path, session.host.dataDirectory)) {
    return path.substr(session.host.dataDirectory.size()) + " in " + DataSource(session) + " (" +
           files.FullPath(path) + ")";
  }
  if (path.find_first_of("/\\") == std::string::npos) {
    const std::string full = files.FullPath(path);
    // Keeps the closing slash: /srv/bbs/node1/MODEM.1 gives /srv/bbs/node1/. Without a slash,
    // rfind's npos plus 1 wraps to 0 and the directory comes out empty.
    return path + " in the node directory " + full.substr(0, full.rfind('/') + 1);
  }
  return path + " (" + files.FullPath(path) + ")";
}

std::string StopLine(DoorSession& session, const std::string& path, std::string_view problem) {
  std::string line = "node " + std::to_string(session.nodeNumber) + " did not start: ";
  if (path.empty()) return line + std::string(problem);
  // The directory's reason replaces the problem passed in, which would merely be its consequence.
  if (const std::string directory = DirectoryStop(session, path); !directory.empty()) {
    return line + directory;
  }
  return line + AsWritten(session, path) + ": " + std::string(problem);
}

}  // namespace quarn::door
