/*
 * Checks the visit log at two levels. The line builders are called directly with a fixed stamp and
 * compared with whole expected lines, line feed included. The Note and Log functions run on a
 * session wired to test doubles, and their effect is read back from QUARN.LOG, the recorded
 * diagnostics and session.visitLog. Each test that needs a session builds its own rig, so the end
 * noted in one cannot leak into another.
 */
#include "door/visitlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/sessionend.h"
#include "door/state.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "session/fault.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

// The date is in the clock's order, month first; the expected lines begin 2026-12-22, so the
// builders must reorder it.
const LogStamp kStamp{"12-22-2026", "20:14:03", 3};

struct VisitCase {
  std::vector<std::string> floors;
  VisitEnd end;
  std::string details, line;
};

TEST(VisitLog, VisitLines) {
  // No floors give a lone "-", and empty details leave no blank before the line feed. Floors are
  // written without quotes and joined by commas, so a blank or comma inside a name must become
  // "?": "A B,C.ZOR" is written A?B?C.ZOR and still counts as one floor.
  const VisitCase cases[] = {
      {{},
       VisitEnd::kLeft,
       "",
       "2026-12-22 20:14:03 node=3 visit board=\"Mabel\" player=\"Mabel Quist\" floors=- "
       "end=left\n"},
      {{"MOSSGATE.ZOR", "TIDEWELL.LOR"},
       VisitEnd::kScriptError,
       "code=19 script=\"TIDEWEL1.IGM\" line=12",
       "2026-12-22 20:14:03 node=3 visit board=\"Mabel\" player=\"Mabel Quist\" "
       "floors=MOSSGATE.ZOR,TIDEWELL.LOR end=script-error code=19 script=\"TIDEWEL1.IGM\" "
       "line=12\n"},
      // A name that would break the list is marked, not trusted.
      {{"A B,C.ZOR"},
       VisitEnd::kOutOfTime,
       "",
       "2026-12-22 20:14:03 node=3 visit board=\"Mabel\" player=\"Mabel Quist\" "
       "floors=A?B?C.ZOR end=out-of-time\n"},
  };
  for (const VisitCase& c : cases) {
    EXPECT_EQ(VisitLine(kStamp, "Mabel", "Mabel Quist", c.floors, c.end, c.details), c.line);
  }
}

TEST(VisitLog, EventLinesAndQuoting) {
  EXPECT_EQ(EventLine(kStamp, "fault", "/srv/q/QUARN2.ANS", "Begin/2", ""),
            "2026-12-22 20:14:03 node=3 event=fault file=\"/srv/q/QUARN2.ANS\" step=\"Begin/2\"\n");
  EXPECT_EQ(
      EventLine(kStamp, "players-created", "/d/PLAYERS.DAT", "", "x"),
      "2026-12-22 20:14:03 node=3 event=players-created file=\"/d/PLAYERS.DAT\" detail=\"x\"\n");
  // Carriage return, line feed and escape each become "?", as does 0x7f, while "[0m" and the byte
  // 0x82 pass unchanged. Without this a value could split a log line in two.
  EXPECT_EQ(QuotedValue("say \"hi\"\r\n\x1b[0m\x7f\x82"), "\"say 'hi'???[0m?\x82\"");
}

TEST(VisitLog, EveryEndHasItsName) {
  const std::pair<VisitEnd, std::string_view> names[] = {
      {VisitEnd::kCompleted, "completed"},
      {VisitEnd::kLeft, "left"},
      {VisitEnd::kIdle, "idle"},
      {VisitEnd::kCarrier, "carrier"},
      {VisitEnd::kOutOfTime, "out-of-time"},
      {VisitEnd::kScriptError, "script-error"},
      {VisitEnd::kFault, "fault"},
      {VisitEnd::kStartupStopped, "startup-stopped"},
  };
  for (const auto& [end, name] : names) EXPECT_EQ(VisitEndName(end), name);
}

// Copies each text into a string, since a view need not outlive the call.
struct Recorded : platform::Diagnostics {
  void Line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// A session with what the log needs: a home directory, without which LogVisit writes nothing, and
// a node and player name to find in the lines. The session holds a pointer to this object's own
// recorder, so the rig has to stay where it was built.
struct LogRig : Rig {
  Recorded diagnostics;
  LogRig() : Rig(Line::kLocal) {
    session.platform.diagnostics = &diagnostics;
    session.homeDirectory = "HOME\\";
    session.nodeNumber = 2;
    session.player.playerName = "Grimsby";
  }
  std::string Log() { return files.Get("HOME\\QUARN.LOG"); }
};

TEST(VisitLog, TheFirstEndStaysUnlessAFaultFollows) {
  LogRig rig;
  NoteVisitEnd(rig.session, VisitEnd::kScriptError, "code=8 script=\"x\" line=-1");
  NoteVisitEnd(rig.session, VisitEnd::kIdle);  // idle at the report's prompt
  EXPECT_EQ(rig.session.visitLog.end, VisitEnd::kScriptError);
  // With this left unset, the fault would be told as a start-up failure and its line would carry
  // said="node 2 did not start: ...".
  rig.session.visitLog.startupOver = true;  // a floor's fault: no start-up stop
  rig.session.stepName = "Begin/2";
  // The report takes its text and file from the fault in flight, so it has to be called inside the
  // catch block.
  try {
    throw Fault("cannot open QUARN1.ANS: No such file", "HOME\\QUARN1.ANS");
  } catch (const Fault&) {
    LogFaultReport(rig.session);
  }
  // A floor noted after the end still appears, because the visit line is built when the session
  // ends.
  NoteFloor(rig.session, "MOSSGATE.ZOR");
  EXPECT_TRUE(RunToEnd([&] { EndSession(rig.session); }));
  EXPECT_TRUE(RunToEnd([&] { EndProgram(rig.session); }));  // a second end writes nothing more
  // The fault has replaced the script error together with its details: no code=8 is left, just the
  // step.
  EXPECT_EQ(rig.Log(),
            "2026-06-15 12:00:00 node=2 event=fault file=\"HOME\\QUARN1.ANS\" step=\"Begin/2\" "
            "detail=\"cannot open QUARN1.ANS: No such file\"\n"
            "2026-06-15 12:00:00 node=2 visit board=\"Board Caller\" player=\"Grimsby\" "
            "floors=MOSSGATE.ZOR end=fault step=\"Begin/2\"\n");
  // One diagnostic for two log lines: the event goes to the sysop, the visit line does not. Its
  // text is the event line behind "quarn: ", without the line feed.
  ASSERT_EQ(rig.diagnostics.lines.size(), 1u);
  EXPECT_EQ(rig.diagnostics.lines[0],
            "quarn: 2026-06-15 12:00:00 node=2 event=fault file=\"HOME\\QUARN1.ANS\" "
            "step=\"Begin/2\" detail=\"cannot open QUARN1.ANS: No such file\"");
}

TEST(VisitLog, AStopNamesItsFileAndAFaultWithoutOneTheFallback) {
  LogRig rig;
  rig.session.stepName = "Unknown.";
  LogStartupStop(rig.session, "caller-not-found", "DATA\\NAMELIST.DAT", "no line for Ann");
  // The end keeps the step and the file; the detail "no line for Ann" is not part of it.
  EXPECT_EQ(rig.session.visitLog.endDetails, "step=\"Unknown.\" file=\"DATA\\NAMELIST.DAT\"");
  try {
    // This fault names no file, so the event must show the path handed to LogFaultReport.
    throw Fault("Division by zero");
  } catch (const Fault&) {
    LogFaultReport(rig.session, "HOME\\MOSSGAT1.IGM");
  }
  EXPECT_NE(rig.Log().find("event=fault file=\"HOME\\MOSSGAT1.IGM\""), std::string::npos)
      << rig.Log();
}

// Whatever is in flight, a report logs and notes the end and throws nothing:
// the session's own end (not a fault) has no text to give.
TEST(VisitLog, AReportWithNoFaultInFlightNeverThrows) {
  LogRig rig;
  rig.session.stepName = "Begin/2";
  try {
    // SessionOver is not a Fault, so the empty detail below finds no fault text to stand in for
    // it.
    throw SessionOver{true};
  } catch (const SessionOver&) {
    LogStartupStop(rig.session, "startup-stopped", "DATA\\Stuff.Dat");
    LogFaultReport(rig.session, "HOME\\QUARN1.ANS");
  }
  // A fault replaces a start-up stop as well, and the stop's file goes from the details with it.
  EXPECT_EQ(rig.session.visitLog.end, VisitEnd::kFault);
  EXPECT_EQ(rig.session.visitLog.endDetails, "step=\"Begin/2\"");
  // Both during start-up: each carries its plain words.
  EXPECT_NE(rig.Log().find("event=startup-stopped file=\"DATA\\Stuff.Dat\" step=\"Begin/2\" "
                           "said=\"node 2 did not start: "),
            std::string::npos)
      << rig.Log();
  EXPECT_NE(rig.Log().find("event=fault file=\"HOME\\QUARN1.ANS\" step=\"Begin/2\" "
                           "said=\"node 2 did not start: "),
            std::string::npos)
      << rig.Log();
}

TEST(VisitLog, ALogThatCannotBeWrittenChangesNothing) {
  // Two ways to fail: a file that is read-only from the start, and one whose writes fail.
  for (bool readOnly : {true, false}) {
    LogRig rig;
    rig.files.Put("HOME\\QUARN.LOG", "old\n");
    if (readOnly) {
      rig.files.MakeReadOnly("HOME\\QUARN.LOG");
    } else {
      rig.files.FailWrites("HOME\\QUARN.LOG");
    }
    NoteVisitEnd(rig.session, VisitEnd::kCompleted);
    const auto over = RunToEnd([&] { EndSession(rig.session); });
    ASSERT_TRUE(over);
    // The session still ends in the ordinary way, and the old contents stay as they were, with no
    // partial line added.
    EXPECT_TRUE(over->sessionEnded);
    EXPECT_EQ(rig.Log(), "old\n");
  }
}

}  // namespace
}  // namespace quarn::door
