#include "script/floormenu.h"
#include "hostdata/filenames.h"

#include <cmath>
#include <string>
#include <string_view>

#include "door/colourout.h"
#include "door/input.h"
#include "door/screen.h"
#include "door/sessionend.h"
#include "door/visitlog.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "script/loading.h"
#include "script/runner.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/stepname.h"
#include "session/text.h"

namespace quarn::script {
namespace {

constexpr std::string_view kHostControlHeader = "ZORVANE IGM SCRIPT";
constexpr std::string_view kLordControlHeader = "LORD IGM SCRIPT";
// The length of the host header. The LORD header has 15 characters, so ControlHeaderError also
// compares up to three characters that follow it.
constexpr size_t kControlHeaderLength = 18;
constexpr int kInfoPromptColumn = 20;
constexpr int kInfoPromptRow = 23;

// The help text is split around the two sample title lines because ReportControlFileError sends
// those through RawOut and the rest through ColourOut.
constexpr std::string_view kHelpBeforeSample[] = {
    "`%   1`8- `7The control file must have a .ZOR filename extension for Zorvane",
    "`%    `7  `7The control file must have a .LOR filename extension for LORD",
    "`7    `7  `7Example: BRWAVES.ZOR or MY1IGM.LOR",
    "`%   2`8- `7The control file must contain 3 control lines.",
    "`%   3`8- `7The first line should state `!Zorvane IGM Script `7by itself.",
    "`%    `7- `7Or, for LORD, the line says `!Lord IGM Script `7by itself.",
    "`%   4`8- `7The second line is the full name of your IGM as it would appear in",
    "`%    `7  `7the Zorvane Elevator (or in `@Distant Places`7 in LORD). For Example:",
    "`%    `7  `!T`3he `%BRaiNWaVe `!E`3xperiment`8 -- `6Written by Me Me me!",
    "`%   5`8- `7The last line should be the first IGM script to be loaded.",
    "`7    `7  `7For example: BRWAVES1.IGM",
    "`7   6`8- `7So, an IGM Control file for Zorvane called BRWAVES.ZOR might look like:",
    "`7    `7  `%Zorvane IGM Script",
};
constexpr std::string_view kHostSample =
    "      `!T`3he `%BRaiNWaVe `!E`3xperiment`8 -- `6Written by Me Me me!";
constexpr std::string_view kHelpBetweenSamples[] = {
    "`7    `7  `%BRWAVES1.IGM",
    "`7   7`8- `7An IGM Control file for Lord called MY1IGM.LOR might look like this:",
    "`7    `7  `%Lord IGM Script",
};
constexpr std::string_view kLordSample = "      `9V`7enture `9T`7o `$M`6y `$O`6ne `$I`6GM!";

void PrintLine(DoorSession& session, std::string_view text) {
  door::ColourOut(session, std::string(text) + kLineBreak);
}

// The upper bound comes from the same list that TakeAnswer checks against, so the prompt offers
// just the numbers it accepts as floors.
void ShowPrompt(DoorSession& session) {
  const size_t floors = session.settings.installedIgmList.size();
  door::ColourOut(session, std::string(kLineBreak) + "`4Quarn Floors `@" + kVersionText +
                               " `8-- `# Choose a floor `7(1-" +
                               NumberText(static_cast<int64_t>(floors)) + ") `5or `7X`# to exit: ");
}

// Each screen waits for a line from the caller before the next one clears it; what is typed there
// is ignored.
void ShowInformationScreens(DoorSession& session) {
  for (std::string_view screen : hostdata::kInfoScreenFiles) {
    door::ClearScreen(session);
    door::ShowScreenFile(session, std::string(screen));
    door::PlaceCursor(session, kInfoPromptRow, kInfoPromptColumn);
    door::ReadCallerLine(session, 1);
  }
}

// Does not return, and TakeAnswer relies on that: an X would otherwise go on to be read as a floor
// number. The visit's end is noted before the wait for Enter.
[[noreturn]] void LeaveElevator(DoorSession& session) {
  door::ColourOut(session, "`$You decide to return to the elevator... `7[ENTER]`8: ");
  door::NoteVisitEnd(session, door::VisitEnd::kLeft);
  door::ReadCallerLine(session, 1);
  door::EndSession(session);
}

// Lines 1-3 of the control file: line 3 becomes CurrentScript, line 1 must
// agree with the dialect the file name gave. The log of a bad control file
// names the file and the line at fault.
void ReadControlFile(DoorSession& session, const std::string& name) {
  // Expects a name from FindControlFile, which has just tried that the file opens.
  auto reader = session.platform.files->OpenText(session.homeDirectory + name);
  // Called before each read, so a file that ends early is reported with the line it lacks: one of
  // two lines gives 3.
  const auto needLine = [&](int line) {
    if (reader->AtEnd()) ReportScriptErrorIn(session, ScriptError::kBadControlFile, name, line);
  };
  needLine(1);
  const std::string header = UpperAscii(reader->ReadLine());
  needLine(2);
  reader->ReadLine();
  needLine(3);
  session.runner->currentScript = reader->ReadLine();
  const ScriptError error = ControlHeaderError(header, session.runner->scriptDialect);
  if (error != ScriptError::kNone) ReportScriptErrorIn(session, error, name, 1);
}

// The dialect must be set before ReadControlFile, which checks the header against it, and
// currentScript must be filled before InitFile opens it. The step names on either side of InitFile
// tell whether that call was finished.
void ChooseFloor(DoorSession& session, int n) {
  RunnerState& runner = *session.runner;
  runner.elevatorMode = false;
  runner.openScript.reset();
  const std::string name = FindControlFile(session, n);
  door::NoteFloor(session, name);
  runner.scriptDialect = ControlFileDialect(name);
  ReadControlFile(session, name);
  door::ColourOut(session, std::string(kLineBreak) + kLineBreak);
  session.stepName = kStepInitFile;
  InitFile(session, runner.currentScript);
  session.stepName = kStepInitFileDone;
  door::ColourOut(session, "`3`h`(`");
  // The trip counts only once the IGM's first script has opened.
  ++session.player.tripsUsedToday;
  // The new count goes into the record first, since the save that follows writes that record; the
  // result of the save goes to the visit log.
  hostdata::StoreTripsUsed(session);
  door::NoteSave(session, hostdata::SavePlayerRecord(session));
}

// One answer (upper-cased, not empty); true when it leaves for the runner.
bool TakeAnswer(DoorSession& session, const std::string& answer) {
  // Only the first character counts, so INFO works like I. Both answers leave the menu and let the
  // runner resume at the loop line, instead of asking again from here.
  if (answer[0] == '?' || answer[0] == 'I') {
    if (answer[0] == 'I') ShowInformationScreens(session);
    GoToLine(session, session.runner->loopLine);
    return true;
  }
  if (answer[0] == 'X') LeaveElevator(session);
  // Compared before any narrowing: a typed "9E99" is an answer out of range,
  // not a fault that would end the caller's visit with a sysop report.
  const double n = std::rint(LeadingNumber(answer));
  // Rounding comes first, so 0.5 becomes 0 and is refused. The negated form also turns away a
  // value that is not a number, and what passes fits the int that ChooseFloor takes.
  if (!(n >= 1 && n <= static_cast<double>(session.settings.installedIgmList.size()))) {
    door::ColourOut(session, "`6Are you crazy or something?!?!?");
    return false;
  }
  // Checked only for a valid floor, so a caller without trips can still read the information
  // screens or leave.
  if (session.player.tripsUsedToday >= session.settings.tripsPerDay) {
    door::ColourOut(session, "`3  Sorry, you're out of turns for today. Try again tomorrow.");
    return false;
  }
  ChooseFloor(session, static_cast<int>(n));
  return true;
}

}  // namespace

void FloorMenu(DoorSession& session) {
  for (;;) {
    ShowPrompt(session);
    const std::string answer = UpperAscii(door::ReadCallerLine(session, 4));
    // An empty answer shows the prompt again and keeps TakeAnswer's look at the first character
    // valid.
    if (answer.empty()) continue;
    door::ColourOut(session, kLineBreak);
    if (TakeAnswer(session, answer)) return;
  }
}

// Looks up floor n, counted from 1, without reporting anything. The result is empty when n is
// outside the list, the entry would lead out of the home directory, or no candidate opens. The
// entry is trimmed before the check because ControlFileNames trims it too, so both judge the same
// name. With both files present, .ZOR wins, as it is tried first.
std::string ControlFileFor(DoorSession& session, int n) {
  const auto& list = session.settings.installedIgmList;
  if (n < 1 || static_cast<size_t>(n) > list.size()) return "";
  const std::string_view entry = list[static_cast<size_t>(n) - 1];
  if (!StaysInHome(TrimRight(entry))) return "";
  for (const std::string& name : ControlFileNames(entry)) {
    if (CanOpenFile(session, session.homeDirectory + name)) return name;
  }
  return "";
}

std::string FindControlFile(DoorSession& session, int n) {
  std::string name = ControlFileFor(session, n);
  // A floor without a control file: the log names the floor list's line.
  if (name.empty()) {
    ReportScriptErrorIn(session, ScriptError::kBadControlFile, std::string(hostdata::kIgmListFile),
                        n);
  }
  return name;
}

// An entry with a dot is taken as a full file name; one without gives two candidates, so brwaves
// becomes BRWAVES.ZOR and BRWAVES.LOR.
std::vector<std::string> ControlFileNames(std::string_view entry) {
  const std::string name = UpperAscii(TrimRight(entry));
  if (name.find('.') != std::string::npos) return {name};
  return {name + ".ZOR", name + ".LOR"};
}

// Any name without .LOR counts as a host file, whatever its extension.
Dialect ControlFileDialect(std::string_view name) {
  return UpperAscii(name).find(".LOR") != std::string::npos ? Dialect::kLord : Dialect::kHost;
}

// Case does not matter, and text behind the 18th character is ignored. Zorvane IGM Script: Demo
// therefore passes, while Lord IGM Script: Demo is cut to LORD IGM SCRIPT: D and fails.
ScriptError ControlHeaderError(std::string_view header, Dialect dialect) {
  const std::string_view expected =
      dialect == Dialect::kLord ? kLordControlHeader : kHostControlHeader;
  if (Mid(UpperAscii(header), 1, kControlHeaderLength) == expected) return ScriptError::kNone;
  return ScriptError::kBadControlFile;
}

// Shows the caller how a control file is built, waits for Enter and ends the session.
void ReportControlFileError(DoorSession& session) {
  door::ClearScreen(session);
  door::ColourOut(session, kLineBreak);
  PrintLine(session, std::string("`@Invalid CONTROL file.") + kLineBreak);
  for (std::string_view line : kHelpBeforeSample) PrintLine(session, line);
  door::RawOut(session, std::string(kHostSample) + kLineBreak);
  for (std::string_view line : kHelpBetweenSamples) PrintLine(session, line);
  door::RawOut(session, std::string(kLordSample) + kLineBreak);
  PrintLine(session, std::string("`7    `7  `%MY1IGM1.IGM") + kLineBreak);
  door::ColourOut(session, "`7 Enter: ");
  door::ReadCallerLine(session, 1);
  door::EndSession(session);
}

}  // namespace quarn::script
