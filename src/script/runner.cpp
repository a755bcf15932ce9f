#include "script/runner.h"

#include <string>

#include "door/colourout.h"
#include "door/seriallink.h"
#include "door/sessionend.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "fault/fault.h"
#include "script/commandtable.h"
#include "script/floormenu.h"
#include "script/macros.h"
#include "script/scripterror.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr int16_t kScriptMissing = 8;
constexpr int16_t kBadHostScript = 6;
constexpr int16_t kBadLordScript = 27;
constexpr int16_t kLineTooLong = 15;
constexpr int16_t kTabInLine = 16;
constexpr std::string_view kHostHeader = "ZORVANE IGM SCRIPT: ";
constexpr std::string_view kLordHeader = "LORD IGM SCRIPT: ";
constexpr size_t kMinHeaderLength = 21;
constexpr int32_t kMaxLineCounter = INT16_MAX;

// LineCounter is 16 bits wide: counting past it is an overflow, a fault.
int16_t CheckedLineCounter(int32_t value) {
  if (value > kMaxLineCounter) throw Fault("Overflow: script line beyond 32766");
  return static_cast<int16_t>(value);
}

void CheckHeader(DoorSession& session, const std::string& header) {
  const std::string upper = UpperAscii(header);
  const bool lord = session.runner.scriptDialect == kLordDialect;
  const std::string_view prefix = lord ? kLordHeader : kHostHeader;
  if (!StartsWith(upper, prefix) || upper.size() < kMinHeaderLength) {
    ReportScriptError(session, lord ? kBadLordScript : kBadHostScript);
  }
}

void EndOfScript(DoorSession& session) {
  if (session.runner.elevatorMode == 1) {
    FloorMenu(session);
    return;
  }
  door::ColourOut(session, kLineBreak);
  door::ColourOut(session, std::string("`9--- Script completed.") + kLineBreak);
  door::NoteVisitEnd(session, door::VisitEnd::kCompleted);
  door::EndSession(session);
}

// Reads the next line into CurrentLine and MatchLine, with the line tests that
// apply to every line, passed over or not.
void PrepareLine(DoorSession& session) {
  RunnerState& runner = session.runner;
  runner.currentLine = runner.openScript->ReadLine();
  if (runner.currentLine.find('|') != std::string::npos) {
    runner.currentLine = ExpandPipeMacros(session, runner.currentLine);
  }
  if (runner.currentLine.size() > static_cast<size_t>(kMaxLineLength)) {
    ReportScriptError(session, kLineTooLong);
  }
  runner.currentLine = TrimLeft(runner.currentLine);
  if (runner.currentLine.find('\t') != std::string::npos) ReportScriptError(session, kTabInLine);
  runner.matchLine = UpperAscii(runner.currentLine);
}

// True when the skip marker passes this line over (the line that meets the
// marker is consumed too).
bool PassedOver(RunnerState& runner) {
  if (runner.skipMarker.empty()) return false;
  if (StartsWith(runner.matchLine, UpperAscii(runner.skipMarker))) runner.skipMarker.clear();
  return true;
}

void RunLine(DoorSession& session) {
  const std::string& matchLine = session.runner.matchLine;
  if (!StartsWith(matchLine, "/")) {
    TextPath(session);
    return;
  }
  if (RunCommand(session)) return;
  if (StartsWith(matchLine, "/END")) return;
  TextPath(session);
}

void RunCycle(DoorSession& session) {
  RunnerState& runner = session.runner;
  door::PollEvents(session);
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
  PrepareLine(session);
  if (PassedOver(runner)) return;
  RunLine(session);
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
  RunnerState& runner = session.runner;
  runner.openScript.reset();
  const std::string path = session.homeDirectory + name;
  if (!CanOpenFile(session, path)) ReportScriptError(session, kScriptMissing);
  runner.openScript = session.platform.files->OpenText(path);
  if (runner.openScript->AtEnd()) ReportScriptError(session, kBadHostScript);
  const std::string header = runner.openScript->ReadLine();
  if (runner.openScript->AtEnd()) ReportScriptError(session, kBadHostScript);
  CheckHeader(session, header);
  runner.lineCounter = 2;
}

void GoToLine(DoorSession& session, int32_t target) {
  RunnerState& runner = session.runner;
  runner.openScript.reset();
  runner.openScript =
      session.platform.files->OpenText(session.homeDirectory + runner.currentScript);
  int32_t counter = 1;
  while (!runner.openScript->AtEnd()) {
    runner.openScript->ReadLine();
    ++counter;
    if (counter >= target) break;
  }
  runner.lineCounter = CheckedLineCounter(counter);
}

void RunScript(DoorSession& session) {
  for (;;) RunCycle(session);
}

void TextPath(DoorSession& session) {
  const std::string& line = session.runner.currentLine;
  if (StartsWith(line, ";")) return;
  const size_t n = line.size();
  if (n >= 1 && line[n - 1] == '`' && (n == 1 || line[n - 2] != '`')) {
    door::ColourOut(session, std::string_view(line).substr(0, n - 1));
    return;
  }
  door::ColourOut(session, line + kLineBreak);
}

}  // namespace quarn::script
