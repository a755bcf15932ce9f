#include "checker/checker.h"

#include <memory>
#include <vector>

#include "checker/scriptcheck.h"
#include "hostdata/filenames.h"
#include "platform/files.h"
#include "script/floormenu.h"
#include "script/loading.h"
#include "script/runner.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::checker {
namespace {

constexpr std::string_view kLordHeaderStart = "LORD IGM SCRIPT";
constexpr std::string_view kHostHeaderStart = "ZORVANE IGM SCRIPT";
// The script start-up runs first, from the home directory, in the host dialect.
constexpr std::string_view kElevatorScript = "igmlist.txt";

// The folder part of a path with its separator ("" for a bare name): the home
// directory that the file's script names are relative to.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The lines of an opened script after its header.
std::vector<std::string> RestOf(platform::TextReader& reader) {
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

// Runs a check of the file: one that opens but cannot be read is a finding,
// not the end of the run.
template <typename Check>
void Guarded(Findings& findings, const std::string& path, Check check) {
  try {
    check();
  } catch (const Fault& fault) {
    findings.Error(path, 0, std::string("cannot be read: ") + fault.what());
  }
}

}  // namespace

bool IsIgmListName(const std::string& path) {
  const std::string upper = UpperAscii(path);
  const std::string list(hostdata::kIgmListFile);
  return upper == list || upper.ends_with("/" + list) || upper.ends_with("\\" + list);
}

bool IsControlFileName(const std::string& path) {
  const std::string upper = UpperAscii(path);
  return upper.ends_with(".ZOR") || upper.ends_with(".LOR");
}

void Checker::CheckPath(const std::string& path) {
  if (!files_.CanOpen(path)) {
    std::vector<std::string> names;
    try {
      names = files_.FileNames(path);
    } catch (const Fault&) {
      findings_.Error(path, 0, "no such file");
      return;
    }
    CheckFolder(path, names);
    return;
  }
  Guarded(findings_, path, [&] {
    if (IsIgmListName(path)) {
      CheckIgmList(path);
    } else if (IsControlFileName(path)) {
      CheckControlFile(path);
    } else {
      CheckScript(path, dialect_, FolderOf(path));
    }
  });
}

void Checker::CheckFolder(const std::string& path, const std::vector<std::string>& names) {
  const std::string home = path.ends_with('/') || path.ends_with('\\') ? path : path + "/";
  bool reached = false;
  for (const std::string& name : names) {
    if (!IsControlFileName(name)) continue;
    CheckPath(home + name);
    reached = true;
  }
  for (const std::string& name : names) {
    if (UpperAscii(name) != UpperAscii(kElevatorScript)) continue;
    Guarded(findings_, home + name,
            [&] { CheckScript(home + name, script::Dialect::kHost, home); });
    reached = true;
  }
  if (!reached) findings_.Note(path, 0, "no control file and no elevator script in the folder");
  for (const std::string& name : names) {
    const std::string file = home + name;
    if (IsControlFileName(name) || seen_.count(UpperAscii(files_.FullPath(file))) != 0 ||
        !LooksLikeScript(file)) {
      continue;
    }
    findings_.Note(file, 0,
                   "no control file or /LOAD: reaches this script (a /LOAD: whose name macros "
                   "build may); checked in the dialect of its header");
    Guarded(findings_, file, [&] { CheckScript(file, kDialectFromHeader, home); });
  }
}

bool Checker::LooksLikeScript(const std::string& path) {
  if (UpperAscii(path).ends_with(".IGM")) return true;
  try {
    const auto reader = files_.OpenText(path);
    const std::string first = UpperAscii(reader->AtEnd() ? std::string() : reader->ReadLine());
    return StartsWith(first, kHostHeaderStart) || StartsWith(first, kLordHeaderStart);
  } catch (const Fault&) {
    return false;
  }
}

// By the file a name opens, so a script /LOAD:ed under another spelling of its
// name is checked once.
bool Checker::FirstVisit(const std::string& path) {
  return seen_.insert(UpperAscii(files_.FullPath(path))).second;
}

// The floor menu's reading: three lines, the first agreeing with the dialect
// the name gives; the third names the first script.
void Checker::CheckControlFile(const std::string& path) {
  if (!FirstVisit(path)) return;
  const auto reader = files_.OpenText(path);
  const script::Dialect dialect = script::ControlFileDialect(path);
  std::vector<std::string> lines;
  while (!reader->AtEnd() && lines.size() < 3) lines.push_back(reader->ReadLine());
  if (lines.size() < 3) {
    findings_.ScriptErrorAt(path, static_cast<int>(lines.size()), ScriptError::kBadControlFile,
                            "a control file has three lines: header, title, first script");
    return;
  }
  if (script::ControlHeaderError(lines[0], dialect) != ScriptError::kNone) {
    findings_.ScriptErrorAt(path, 1, ScriptError::kBadControlFile,
                            dialect == script::Dialect::kLord
                                ? "the first line of a .LOR file is Lord IGM Script by itself"
                                : "the first line of a .ZOR file begins Zorvane IGM Script");
  }
  const std::string script = FolderOf(path) + lines[2];
  if (!script::StaysInHome(TrimRight(lines[2]))) {
    findings_.ScriptErrorAt(
        path, 3, ScriptError::kScriptMissing,
        "the first script " + TrimRight(lines[2]) + " is outside the home directory");
    return;
  }
  if (!files_.CanOpen(script)) {
    findings_.ScriptErrorAt(path, 3, ScriptError::kScriptMissing,
                            "the first script " + TrimRight(lines[2]) + " does not exist");
    return;
  }
  CheckScript(script, dialect, FolderOf(path));
}

// The floor menu's reading of each entry: a control file in the home
// directory, found under the names the floor menu tries.
void Checker::CheckIgmList(const std::string& path) {
  const auto reader = files_.OpenText(path);
  for (int line = 1; !reader->AtEnd(); ++line) {
    const std::string entry = TrimRight(reader->ReadLine());
    if (entry.empty()) continue;
    if (!script::StaysInHome(entry)) {
      findings_.ScriptErrorAt(path, line, ScriptError::kBadControlFile,
                              "the floor " + entry + " is outside the home directory");
      continue;
    }
    std::string found;
    for (const std::string& name : script::ControlFileNames(entry)) {
      if (found.empty() && files_.CanOpen(FolderOf(path) + name)) found = FolderOf(path) + name;
    }
    if (found.empty()) {
      findings_.ScriptErrorAt(path, line, ScriptError::kBadControlFile,
                              "the floor " + entry + " has no control file");
    } else {
      CheckControlFile(found);
    }
  }
}

void Checker::CheckScript(const std::string& path, std::optional<script::Dialect> given,
                          const std::string& home) {
  if (!FirstVisit(path)) return;
  const auto reader = files_.OpenText(path);
  const auto peek = files_.OpenText(path);
  const std::string first = peek->AtEnd() ? std::string() : peek->ReadLine();
  const script::Dialect dialect =
      given.value_or(StartsWith(UpperAscii(first), kLordHeaderStart) ? script::Dialect::kLord
                                                                     : script::Dialect::kHost);
  const ScriptError header = script::ReadHeader(*reader, dialect);
  if (header != ScriptError::kNone) {
    // The runner refuses a script that is a header alone as it refuses a bad header.
    const bool alone = !first.empty() && script::HeaderError(first, dialect) == ScriptError::kNone;
    findings_.ScriptErrorAt(path, 1, header, alone ? "no line follows the header" : "");
    return;
  }
  const auto exists = [&](const std::string& name) { return files_.CanOpen(home + name); };
  for (const std::string& name :
       CheckScriptLines(path, RestOf(*reader), dialect, exists, findings_)) {
    CheckScript(home + name, dialect, home);
  }
}

}  // namespace quarn::checker
