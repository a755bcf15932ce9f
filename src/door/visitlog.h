// QUARN.LOG in the home directory: one line per visit and one per event that the
// local screen shows only briefly or not at all, each appended with one write
// (the nodes share the file, as they share the news file). Events also go to
// the sysop's diagnostics (platform/diagnostics.h). A log that cannot be
// written is left alone: the Note and Log functions never throw (noexcept;
// a file or memory that fails them drops the line or the note) and never
// change the visit. The line builders throw only std::bad_alloc.
//
//   <date> <time> node=<n> visit board="<b>" player="<p>" floors=<A,B|-> end=<how> [details]
//     [record=not-saved]
//   <date> <time> node=<n> event=<what> file="<full path>" [step="<s>"] [detail="<text>"]
// with the date as yyyy-mm-dd and the time as hh:mm:ss.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/state.h"
#include "hostdata/playerrecord.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// The word after end= for each way a visit ends.
std::string_view VisitEndName(VisitEnd end);

// A value in double quotes: a double quote inside becomes ', a control byte ?.
std::string QuotedValue(std::string_view value);

// When and where a line is written: the date as the clock gives it
// (mm-dd-yyyy), the time (hh:mm:ss), the node.
struct LogStamp {
  std::string clockDate;
  std::string clockTime;
  int node = 0;
};

// The lines, ending in a line feed. step and detail are left out when empty.
std::string VisitLine(const LogStamp& stamp, std::string_view board, std::string_view player,
                      const std::vector<std::string>& floors, VisitEnd end,
                      std::string_view details);
std::string EventLine(const LogStamp& stamp, std::string_view what, std::string_view file,
                      std::string_view step, std::string_view detail);

// Notes how the visit ends. The first noted stays (an idle caller at a script
// error's prompt ended by the script error), except that a fault report
// replaces it: the visit then ends through the report.
void NoteVisitEnd(DoorSession& session, VisitEnd end, std::string details = "") noexcept;
// Notes a floor chosen (its control-file name).
void NoteFloor(DoorSession& session, const std::string& controlFile) noexcept;

// Appends an event line for the file (a door path, written as its full path),
// with the step in force.
void LogEvent(DoorSession& session, std::string_view what, const std::string& path,
              std::string_view detail = "") noexcept;
// A fault report, called within the catch block of the Fault reported: its
// event line and diagnostic (the file is the fault's own, else fallbackPath,
// which the caller makes the script running when there is one, else the node
// directory; the fault's text is the detail), and the visit's end as a fault
// at the step in force.
void LogFaultReport(DoorSession& session, const std::string& fallbackPath = "") noexcept;
// A start-up stop: the event line `what` for the file and its diagnostic, and
// the visit's end as a start-up stop at the step in force. An empty detail
// stands for the text of the Fault being handled, when there is one. plain:
// what is wrong in plain words (door/stopline.h), "" for the detail or the
// system's reason; a path "." names no file. A fault report during start-up is
// told the same way.
void LogStartupStop(DoorSession& session, std::string_view what, const std::string& path,
                    std::string_view detail = "", std::string_view plain = "") noexcept;
// What a save of the caller's record did: one that found no record writes the
// event record-not-saved (and its diagnostic) naming the player, and the
// visit line says record=not-saved until a later save writes the record.
void NoteSave(DoorSession& session, hostdata::SaveResult result) noexcept;
// At start-up: the event marked-inside when the record loaded already carries
// the in-program marker (another node's visit, or one that died).
void NoteMarkerFound(DoorSession& session) noexcept;
// Appends the visit line, once; the session end and the program end call it.
// Nothing without a home directory.
void LogVisit(DoorSession& session) noexcept;

}  // namespace quarn::door
