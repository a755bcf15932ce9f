#include "door/visitlog.h"

#include <array>
#include <exception>
#include <new>
#include <utility>

#include "door/state.h"
#include "door/stopline.h"
#include "hostdata/filenames.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "platform/serialkit.h"
#include "session/doorsession.h"
#include "session/fault.h"

namespace quarn::door {
namespace {

struct EndName {
  VisitEnd end;
  std::string_view name;
};

// In the order of VisitEnd.
constexpr std::array<EndName, 9> kEndNames = {{
    {VisitEnd::kNone, "left"},  // every real ending notes its own; see VisitEndName
    {VisitEnd::kCompleted, "completed"},
    {VisitEnd::kLeft, "left"},
    {VisitEnd::kIdle, "idle"},
    {VisitEnd::kCarrier, "carrier"},
    {VisitEnd::kOutOfTime, "out-of-time"},
    {VisitEnd::kScriptError, "script-error"},
    {VisitEnd::kFault, "fault"},
    {VisitEnd::kStartupStopped, "startup-stopped"},
}};

// VisitEndName uses the enum value as an index, so a row out of place would give the wrong word;
// this stops the build instead. It looks only at the rows present: a new enumerator needs its own
// row and a larger array size.
constexpr bool InEnumOrder() {
  for (size_t i = 0; i < kEndNames.size(); ++i) {
    if (static_cast<size_t>(kEndNames[i].end) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder());

std::string StampText(const LogStamp& stamp) {
  const std::string& d = stamp.clockDate;  // mm-dd-yyyy
  // Fixed positions: 12-22-2026 gives 2026 from 6, 12 from 0 and 22 from 3, so 2026-12-22. A
  // shorter date is kept as it is, since substr throws when it starts past the end.
  const std::string date =
      d.size() >= 10 ? d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) : d;
  return date + " " + stamp.clockTime + " node=" + std::to_string(stamp.node);
}

LogStamp StampOf(DoorSession& session) {
  platform::Clock& clock = *session.platform.clock;
  return {clock.DateText(), clock.TimeText(), session.nodeNumber};
}

void Diagnose(DoorSession& session, const std::string& line) {
  if (session.platform.diagnostics == nullptr) return;
  std::string text = "quarn: " + line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  session.platform.diagnostics->Line(text);
}

std::string FullPath(DoorSession& session, const std::string& path) {
  return session.platform.files->FullPath(path);
}

std::string LogPath(const DoorSession& session) {
  return session.homeDirectory + std::string(hostdata::kVisitLogFile);
}

// One write through the platform; a log that cannot be written is no fault of
// the visit, which goes on exactly as it would without the log. The sysop
// hears of it once, on the diagnostics, once start-up is over: a start-up
// stop is said in one plain line of its own (a home directory that is not
// there, say), which names what to mend.
void Append(DoorSession& session, const std::string& line) {
  if (session.homeDirectory.empty()) return;
  try {
    session.platform.files->AppendText(LogPath(session), line);
  } catch (const Fault& fault) {
    if (session.visitLog.logFailed || !session.visitLog.startupOver) return;
    session.visitLog.logFailed = true;
    // The sysop gets the full path and the system's words for what failed.
    const std::string reason = fault.reason().empty() ? fault.what() : fault.reason();
    Diagnose(session, std::string(hostdata::kVisitLogFile) + " cannot be written: " +
                          FullPath(session, LogPath(session)) + ": " + reason);
  }
}

struct InFlight {
  std::string file;
  std::string text;
  std::string reason;  // the system's words, else the text
};

// The Fault being handled: its file and text. Reports are entered from the
// catch block of the fault they report, so that is the exception in flight.
InFlight FaultInFlight() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return {};
  try {
    std::rethrow_exception(current);
  } catch (const Fault& fault) {
    return {fault.file(), fault.what(), fault.reason().empty() ? fault.what() : fault.reason()};
  } catch (const std::bad_alloc&) {
    return {"", "out of memory", "out of memory"};
  } catch (...) {
    return {};  // not a fault (the session's own end, say): nothing to name
  }
}

// The work of a Note or Log function: whatever it meets (a file or memory that
// fails) ends the note, never the visit.
template <typename Work>
void Quietly(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    // The visit goes on exactly as it would without the log.
  }
}

// During start-up: the plain line, noted to be said after the screen is given
// back, and as the headless diagnostic; the log's event line carries it too.
void TellStop(DoorSession& session, std::string eventLine, const std::string& path,
              std::string_view problem) {
  const std::string plain = StopLine(session, path == "." ? std::string() : path, problem);
  if (session.visitLog.stopLine.empty()) session.visitLog.stopLine = "quarn: " + plain;
  eventLine.pop_back();  // the line feed, put back after the plain words
  Append(session, eventLine + " said=" + QuotedValue(plain) + "\n");
  Diagnose(session, plain);
}

}  // namespace

std::string_view VisitEndName(VisitEnd end) { return kEndNames[static_cast<size_t>(end)].name; }

std::string QuotedValue(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    // Unsigned, because with a signed char a byte such as 0x82 would be negative and be replaced
    // as if below 32; bytes above 127 are kept.
    const auto byte = static_cast<unsigned char>(c);
    out += c == '"' ? '\'' : (byte < 32 || byte == 127) ? '?' : c;
  }
  return out + "\"";
}

std::string VisitLine(const LogStamp& stamp, std::string_view board, std::string_view player,
                      const std::vector<std::string>& floors, VisitEnd end,
                      std::string_view details) {
  std::string floorList;
  for (const std::string& floor : floors) {
    if (!floorList.empty()) floorList += ',';
    // A name holding a blank, comma or control byte would break the field.
    for (char c : floor) {
      const auto byte = static_cast<unsigned char>(c);
      floorList += byte <= 32 || byte == 127 || c == ',' ? '?' : c;
    }
  }
  std::string line =
      StampText(stamp) + " visit board=" + QuotedValue(board) + " player=" + QuotedValue(player) +
      " floors=" + (floorList.empty() ? "-" : floorList) + " end=" + std::string(VisitEndName(end));
  if (!details.empty()) line += " " + std::string(details);
  return line + "\n";
}

std::string EventLine(const LogStamp& stamp, std::string_view what, std::string_view file,
                      std::string_view step, std::string_view detail) {
  std::string line =
      StampText(stamp) + " event=" + std::string(what) + " file=" + QuotedValue(file);
  if (!step.empty()) line += " step=" + QuotedValue(step);
  if (!detail.empty()) line += " detail=" + QuotedValue(detail);
  return line + "\n";
}

void NoteVisitEnd(DoorSession& session, VisitEnd end, std::string details) noexcept {
  VisitLogState& log = session.visitLog;
  if (log.end != VisitEnd::kNone && end != VisitEnd::kFault) return;
  log.end = end;
  log.endDetails = std::move(details);
}

void NoteFloor(DoorSession& session, const std::string& controlFile) noexcept {
  Quietly([&] { session.visitLog.floors.push_back(controlFile); });
}

void LogEvent(DoorSession& session, std::string_view what, const std::string& path,
              std::string_view detail) noexcept {
  Quietly([&] {
    Append(session,
           EventLine(StampOf(session), what, FullPath(session, path), session.stepName, detail));
  });
}

// The end is noted even when the line cannot be made: a visit that ends through
// a report ends as what the report says.
void LogFaultReport(DoorSession& session, const std::string& fallbackPath) noexcept {
  Quietly([&] {
    auto [file, detail, reason] = FaultInFlight();
    if (file.empty()) file = fallbackPath;
    if (file.empty()) file = ".";
    const std::string line =
        EventLine(StampOf(session), "fault", FullPath(session, file), session.stepName, detail);
    if (!session.visitLog.startupOver) {
      TellStop(session, line, file, reason);
    } else {
      Append(session, line);
      Diagnose(session, line);
    }
  });
  NoteVisitEnd(session, VisitEnd::kFault);
  Quietly([&] { session.visitLog.endDetails = "step=" + QuotedValue(session.stepName); });
}

void LogStartupStop(DoorSession& session, std::string_view what, const std::string& path,
                    std::string_view detail, std::string_view plain) noexcept {
  const bool first = session.visitLog.end == VisitEnd::kNone;
  NoteVisitEnd(session, VisitEnd::kStartupStopped);
  Quietly([&] {
    const std::string full = FullPath(session, path);
    if (first) {
      session.visitLog.endDetails =
          "step=" + QuotedValue(session.stepName) + " file=" + QuotedValue(full);
    }
    const InFlight fault = FaultInFlight();
    const std::string text = detail.empty() ? fault.text : std::string(detail);
    const std::string line = EventLine(StampOf(session), what, full, session.stepName, text);
    const std::string problem = !plain.empty()   ? std::string(plain)
                                : detail.empty() ? fault.reason
                                                 : std::string(detail);
    TellStop(session, line, path, problem);
  });
}

void NoteSave(DoorSession& session, hostdata::SaveResult result) noexcept {
  using hostdata::SaveResult;
  if (result == SaveResult::kNothingLoaded) return;
  session.visitLog.recordNotSaved = result != SaveResult::kSaved;
  if (result == SaveResult::kSaved) return;
  Quietly([&] {
    const std::string players = hostdata::PlayersFile(session);
    std::string detail = "no record of " + session.player.playerName + ": not saved";
    if (result == SaveResult::kFileGone) detail += " (the file was gone and is created empty)";
    const std::string line = EventLine(StampOf(session), "record-not-saved",
                                       FullPath(session, players), session.stepName, detail);
    Append(session, line);
    Diagnose(session, line);
  });
}

void NoteMarkerFound(DoorSession& session) noexcept {
  if (!hostdata::MarkedInProgram(session.player)) return;
  Quietly([&] {
    LogEvent(session, "marked-inside", hostdata::PlayersFile(session),
             "the record of " + session.player.playerName +
                 " is already marked inside: a visit on another node, or one that ended early");
  });
}

void LogVisit(DoorSession& session) noexcept {
  Quietly([&] {
    VisitLogState& log = session.visitLog;
    if (log.visitWritten) return;
    log.visitWritten = true;
    const platform::Diagnostics* diagnostics = session.platform.diagnostics;
    if (diagnostics != nullptr && diagnostics->Dropped() > 0) {
      Append(session, EventLine(StampOf(session), "diagnostics-dropped", "standard error", "",
                                std::to_string(diagnostics->Dropped()) +
                                    " lines dropped: standard error took no more"));
    }
    std::string details = log.endDetails;
    if (log.recordNotSaved) details += std::string(details.empty() ? "" : " ") + "record=not-saved";
    Append(session, VisitLine(StampOf(session), session.modem.callerName, session.player.playerName,
                              log.floors, log.end, details));
  });
}

}  // namespace quarn::door
