#include "startup/startup.h"
#include "hostdata/filenames.h"

#include <new>
#include <string>
#include <string_view>

#include "door/colourout.h"
#include "door/screen.h"
#include "door/seriallink.h"
#include "door/sessionend.h"
#include "door/state.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "fault/reports.h"
#include "hostdata/hostconfig.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "platform/serialkit.h"
#include "script/runner.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/leadingnumber.h"
#include "session/stepname.h"
#include "session/text.h"
#include "startup/hosttables.h"
#include "startup/settings.h"

namespace quarn::startup {
namespace {

constexpr std::string_view kNodeNote[] = {
    "Note: You must now pass a node number to Zorvane, in the",
    "      form Nx.  such as ZORVANE N0 (for a single-node bbs) or",
    "      ZORVANE N1, ZORVANE N2, ZORVANE N3, ZORVANE N18 and",
    "      so on.  Read the .docs for info on setting this up.",
};
constexpr char kMoodLetters[] = {'P', 'D', 'M'};
constexpr const char* kElevatorScript = "igmlist.txt";

// The file a fault report names when the fault names none: the script running.
std::string RunningScript(const DoorSession& session) {
  const std::string& script = session.runner->currentScript;
  return script.empty() ? std::string() : session.homeDirectory + script;
}

// Step 2: the note goes to the local console only; nothing else is open yet.
[[noreturn]] void ShowNodeNote(DoorSession& session) {
  platform::ScreenModel& screen = session.platform.console->model();
  screen.Clear();
  screen.SetForeground(15);
  for (std::string_view line : kNodeNote) door::PlainLocalOut(session, std::string(line) + "\r");
  door::PlainLocalOut(session, "\r\r");
  door::LogStartupStop(session, "startup-stopped", ".", "no node number (N) on the command line",
                       "no node number on the command line (quarn N1 '#/srv/bbs/quarn/')");
  door::EndProgram(session);
}

// Steps 5-10: the door terminal and the host game's data, before any caller.
void BringUpDoor(DoorSession& session) {
  door::ArmClock(session);
  hostdata::ReadHostConfig(session);
  session.stepName = kStepReadingModem;
  door::OpenModem(session);
  session.stepName = kStepLoadTime;
  door::LoadTime(session);
  session.stepName = kStepHostTables;
  try {
    ReadHostTables(session);
  } catch (const Fault&) {
    fault::StartupReport(session);
  } catch (const std::bad_alloc&) {
    fault::StartupReport(session);
  }
  session.stepName = kStepUnknown;
  door::ReleaseClock(session);
  session.time.statusEnabled = true;
  door::ClearScreen(session);
  session.platform.serial->SetWatch(1);
}

// Step 12. The open creates a missing player file empty: the log says so.
void LoadRecordElseStop(DoorSession& session) {
  const std::string players = session.host.dataDirectory + std::string(hostdata::kPlayersFile);
  const bool hadPlayers = session.platform.files->CanOpen(players);
  if (hostdata::LoadPlayerRecord(session)) return;
  const bool created = !hadPlayers && session.platform.files->CanOpen(players);
  if (created) door::LogEvent(session, "players-created", players);
  door::LogStartupStop(session, "player-not-found", players,
                       "no record of " + session.player.playerName,
                       "the player \"" + session.player.playerName + "\" is not in that file" +
                           (created ? " (it was missing, and has been created empty)" : ""));
  door::EndSession(session);
}

// Steps 11-13: the caller's game name, the record, and the in-program marker.
void FindCaller(DoorSession& session) {
  std::string playerName;
  try {
    playerName = hostdata::LookUpPlayerName(session, session.modem.callerName);
  } catch (const Fault&) {
    fault::NameLookupReport(session, RunningScript(session));
  } catch (const std::bad_alloc&) {
    fault::NameLookupReport(session, RunningScript(session));
  }
  if (playerName.empty()) {
    door::LogStartupStop(session, "caller-not-found",
                         session.host.dataDirectory + std::string(hostdata::kNameListFile),
                         "no line for " + session.modem.callerName,
                         "no line for the caller \"" + session.modem.callerName +
                             "\" (the name in " + hostdata::ModemFileName(session.nodeNumber) +
                             ")");
    door::EndSession(session);
  }
  session.player.playerName = playerName;
  LoadRecordElseStop(session);
  door::NoteMarkerFound(session);
  door::NoteSave(session, hostdata::MarkInProgram(session));
  door::ClearScreen(session);
  if (session.player.level < 1) session.player.level = 1;
  door::ColourOut(session, "`7");
}

// Step 16: only the day of the month is kept, so a caller back on the same day
// of a later month keeps the count.
void DailyReset(DoorSession& session) {
  hostdata::PlayerRecord& player = session.player;
  if (player.extensionArea.size() < static_cast<size_t>(hostdata::kExtension.width)) {
    player.extensionArea = PadRight(player.extensionArea, hostdata::kExtension.width);
  }
  const std::string stored = player.extensionArea.substr(hostdata::kLastTripDayAt, 2);
  const std::string today = std::string(Mid(session.platform.clock->DateText(), 4, 2));
  player.lastTripDay = LeadingInt16(stored);
  if (LeadingInt16(today) == player.lastTripDay) return;
  player.extensionArea.replace(hostdata::kLastTripDayAt, 2, PadRight(today, 2));
  player.extensionArea.replace(hostdata::kTripsUsedAt, 2, "  ");
  player.lastTripDay = LeadingInt16(today);
  player.tripsUsedToday = 0;
  door::NoteSave(session, hostdata::SavePlayerRecord(session));
}

// Steps 14-20: the visit's values, the settings and the list of floors.
void PrepareElevator(DoorSession& session) {
  session.stepName = kStepTitle;
  door::ClearScreen(session);
  session.stepName = kStepBegin;
  session.runner->elevatorMode = true;
  session.age = 21;
  session.engineLevel = 16;
  hostdata::DerivePlayerNumbers(session);
  DailyReset(session);
  ReadSettings(session);
  session.moodLetter = kMoodLetters[session.random.Pick(3)];
  session.runner->skipMarker.clear();
  session.runner->returnLine = -1;
  session.runner->loopLine = -1;
  session.awards.awardGiven = 0;
  session.runner->callerScript.clear();
  session.runner->scriptDialect = script::Dialect::kHost;
  ReadIgmList(session);
}

// Step 21: the elevator script goes to the runner, which never comes back.
[[noreturn]] void EnterElevator(DoorSession& session) {
  session.visitLog.startupOver = true;
  session.runner->currentScript = kElevatorScript;
  script::InitFile(session, kElevatorScript);
  door::ColourOut(session, "`3`h`(`");
  script::RunScript(session);
}

}  // namespace

CommandLine ParseCommandLine(const std::string& text) {
  const std::string line = TrimLeft(UpperAscii(text));
  CommandLine result;
  if (const size_t n = line.find('N'); n != std::string::npos) {
    result.hasNode = true;
    result.node = LeadingInt16(Mid(line, n + 2, 2));
  }
  if (const size_t hash = line.find('#'); hash != std::string::npos) {
    result.hasHome = true;
    result.homeDirectory = TrimRight(Mid(line, hash + 2));
    // Upper-casing keeps every byte in its place.
    result.homeAsWritten = TrimRight(Mid(TrimLeft(text), hash + 2));
    if (result.homeDirectory.empty() || result.homeDirectory.back() != '\\') {
      result.homeDirectory += '\\';
    }
  }
  return result;
}

void RunVisit(DoorSession& session, const std::string& commandLine) {
  session.random.Seed(-session.platform.clock->TimeOfDay());
  session.colour.ansiIntensity = -1;
  session.colour.ansiFg = -1;
  session.colour.ansiBg = -1;
  session.time.statusEnabled = false;
  // The general handler is in force from the first step on: the command line
  // itself cannot fault, so nothing changes for it.
  try {
    const CommandLine parsed = ParseCommandLine(commandLine);
    // Known early so that the log of a missing node has a place to go.
    session.homeDirectory = parsed.homeDirectory;
    session.visitLog.homeAsWritten = parsed.homeAsWritten;
    if (!parsed.hasNode) ShowNodeNote(session);
    session.nodeNumber = parsed.node;
    if (!parsed.hasHome) {
      door::LogStartupStop(session, "startup-stopped", ".",
                           "no home directory (#) on the command line",
                           "no home directory on the command line: the # item is missing (quote "
                           "it in a shell: '#/srv/bbs/quarn/')");
      door::EndProgram(session);
    }
    BringUpDoor(session);
    FindCaller(session);
    PrepareElevator(session);
    EnterElevator(session);
  } catch (const Fault&) {
    fault::GeneralReport(session, RunningScript(session));
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had is a fault like any other, never an abort.
    fault::GeneralReport(session, RunningScript(session));
  }
}

}  // namespace quarn::startup
