#include "script/runner.h"

#include <algorithm>
#include <string>

#include "door/colourout.h"
#include "door/seriallink.h"
#include "door/sessionend.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "platform/platform.h"
#include "script/commandtable.h"
#include "script/floormenu.h"
#include "script/loading.h"
#include "script/macros.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr std::string_view kHostHeader = "ZORVANE IGM SCRIPT: ";
constexpr std::string_view kLordHeader = "LORD IGM SCRIPT: ";
constexpr size_t kMinHeaderLength = 21;
constexpr int32_t kMaxLineCounter = INT16_MAX;

// LineCounter is 16 bits wide: counting past it is an overflow, a fault.
int16_t CheckedLineCounter(int32_t value) {
  if (value > kMaxLineCounter) throw Fault("Overflow: script line beyond 32766");
  return static_cast<int16_t>(value);
}

// The next line of the open script, noting where it begins.
std::string_view ReadScriptLine(RunnerState& runner) {
  if (runner.lineStarts.size() + 1 == static_cast<size_t>(runner.nextLine)) {
    runner.lineStarts.push_back(runner.openScript->Offset());
  }
  ++runner.nextLine;
  return runner.openScript->ReadLineView();
}

// Opens the path as the open script, reading from its top.
void OpenScript(DoorSession& session, const std::string& path) {
  RunnerState& runner = *session.runner;
  runner.openScript = session.platform.files->OpenText(path);
  runner.openPath = path;
  runner.nextLine = 1;
  runner.lineStarts.clear();
}

// True when the open script is the file of the path, unchanged since it was
// opened, so the lines it has read still stand where they were.
bool OpenScriptStands(DoorSession& session, const std::string& path) {
  const RunnerState& runner = *session.runner;
  return runner.openScript && runner.openPath == path && !runner.lineStarts.empty() &&
         session.platform.files->Unchanged(path, runner.openScript->Stamp());
}

void EndOfScript(DoorSession& session) {
  if (session.runner->elevatorMode) {
    FloorMenu(session);
    return;
  }
  door::ColourOut(session, kLineBreak);
  door::ColourOut(session, std::string("`9--- Script completed.") + kLineBreak);
  door::NoteVisitEnd(session, door::VisitEnd::kCompleted);
  door::EndSession(session);
}

// Reads the next line into CurrentLine and MatchLine, with the line tests that
// apply to every line, passed over or not. True when the script itself wrote
// the line's leading "/": a "/" that a macro put first (what a caller typed)
// never makes the line a command.
bool PrepareLine(DoorSession& session) {
  RunnerState& runner = *session.runner;
  // Into the room the last line had: a line read costs no allocation.
  runner.currentLine.assign(ReadScriptLine(runner));
  // A line too long to be kept whole is too long whatever its macros give.
  if (runner.openScript->LastLineLength() > runner.currentLine.size()) {
    ReportScriptError(session, ScriptError::kLineTooLong);
  }
  const size_t first = runner.currentLine.find_first_not_of(' ');
  const bool writtenSlash = first != std::string::npos && runner.currentLine[first] == '/';
  if (runner.currentLine.find('|') != std::string::npos) {
    runner.currentLine = ExpandPipeMacros(session, runner.currentLine);
  }
  // The report shows the line as it stood when the test failed.
  if (LineError(runner.currentLine) == ScriptError::kLineTooLong) {
    ReportScriptError(session, ScriptError::kLineTooLong);
  }
  runner.currentLine.erase(0, runner.currentLine.find_first_not_of(' '));
  const ScriptError error = LineError(runner.currentLine);
  if (error != ScriptError::kNone) ReportScriptError(session, error);
  runner.matchLine.assign(runner.currentLine);
  UpperAsciiInPlace(runner.matchLine);
  return writtenSlash;
}

// True when the skip marker passes this line over (the line that meets the
// marker is consumed too). A line whose "/" came from a macro is text and ends
// no block, so typed text cannot cut a skip short.
bool PassedOver(RunnerState& runner, bool writtenSlash) {
  if (runner.skipMarker.empty()) return false;
  if (!writtenSlash && StartsWith(runner.matchLine, "/")) return true;
  if (StartsWith(runner.matchLine, UpperAscii(runner.skipMarker))) runner.skipMarker.clear();
  return true;
}

void RunLine(DoorSession& session, bool writtenSlash) {
  if (!writtenSlash) {
    TextPath(session);
    return;
  }
  if (RunCommand(session)) return;
  if (StartsWith(session.runner->matchLine, "/END")) return;
  TextPath(session);
}

void RunCycle(DoorSession& session) {
  RunnerState& runner = *session.runner;
  door::PollEvents(session);
  door::ShowWhileBusy(session);
  const bool atEnd = !runner.openScript || runner.openScript->AtEnd();
  // A script of the longest countable length still reaches its end normally.
  if (!atEnd || runner.lineCounter < kMaxLineCounter) {
    runner.lineCounter = CheckedLineCounter(runner.lineCounter + 1);
  }
  door::CheckCarrier(session);
  if (atEnd) {
    EndOfScript(session);
    return;
  }
  const bool writtenSlash = PrepareLine(session);
  if (PassedOver(runner, writtenSlash)) return;
  RunLine(session, writtenSlash);
}

}  // namespace

bool CanOpenFile(DoorSession& session, const std::string& path) {
  // The file probe: a failed probe is an answer, never a report.
  try {
    return session.platform.files->CanOpen(path);
  } catch (const Fault&) {
    return false;
  }
}

void InitFile(DoorSession& session, const std::string& name) {
  RunnerState& runner = *session.runner;
  runner.openScript.reset();
  const std::string path = session.homeDirectory + name;
  // A control file's third line is a name in the home directory, as /LOAD:'s is.
  if (!StaysInHome(name) || !CanOpenFile(session, path)) {
    ReportScriptError(session, ScriptError::kScriptMissing);
  }
  OpenScript(session, path);
  runner.lineStarts.push_back(0);
  const ScriptError error = ReadHeader(*runner.openScript, runner.scriptDialect);
  runner.nextLine = 2;
  if (error != ScriptError::kNone) ReportScriptError(session, error);
  runner.lineCounter = 2;
}

ScriptError HeaderError(std::string_view header, Dialect dialect) {
  const std::string upper = UpperAscii(header);
  const bool lord = dialect == Dialect::kLord;
  const std::string_view prefix = lord ? kLordHeader : kHostHeader;
  if (StartsWith(upper, prefix) && upper.size() >= kMinHeaderLength) return ScriptError::kNone;
  return lord ? ScriptError::kBadLordScript : ScriptError::kBadHostScript;
}

ScriptError ReadHeader(platform::TextReader& script, Dialect dialect) {
  if (script.AtEnd()) return ScriptError::kBadHostScript;
  const std::string header = script.ReadLine();
  if (script.AtEnd()) return ScriptError::kBadHostScript;
  return HeaderError(header, dialect);
}

ScriptError LineError(std::string_view line) {
  if (line.size() > static_cast<size_t>(kMaxLineLength)) return ScriptError::kLineTooLong;
  if (line.find('\t') != std::string_view::npos) return ScriptError::kTabInLine;
  return ScriptError::kNone;
}

void GoToLine(DoorSession& session, int32_t target) {
  RunnerState& runner = *session.runner;
  const std::string path = session.homeDirectory + runner.currentScript;
  // Lines to pass: the header at least, so line 2 comes next at the lowest.
  const int64_t skip = std::max<int64_t>(int64_t{target} - 1, 1);
  if (OpenScriptStands(session, path)) {
    // The line itself, or the furthest line known, from where the reading goes on.
    const auto known = static_cast<int64_t>(runner.lineStarts.size());
    const int64_t from = std::min(skip, known - 1);
    runner.openScript->Seek(runner.lineStarts[static_cast<size_t>(from)]);
    runner.nextLine = static_cast<int32_t>(from + 1);
  } else {
    runner.openScript.reset();
    OpenScript(session, path);
  }
  int32_t counter = runner.nextLine;
  while (counter < skip + 1 && !runner.openScript->AtEnd()) {
    ReadScriptLine(runner);
    ++counter;
  }
  runner.lineCounter = CheckedLineCounter(counter);
}

void RunScript(DoorSession& session) {
  for (;;) RunCycle(session);
}

void TextPath(DoorSession& session) {
  const std::string& line = session.runner->currentLine;
  if (StartsWith(line, ";")) return;
  const size_t n = line.size();
  if (n >= 1 && line[n - 1] == '`' && (n == 1 || line[n - 2] != '`')) {
    door::ColourOut(session, std::string_view(line).substr(0, n - 1));
    return;
  }
  door::ColourOutLine(session, line);
}

}  // namespace quarn::script
