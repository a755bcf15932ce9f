/*
 * Builds door sessions on platform doubles and drives them for tests. Every constructor goes
 * through NewSession, which wires the session to the rig's own console, keyboard, clock, serial
 * line and file store; scripts or a whole visit then run on it. A session's end arrives as a
 * SessionOver exception, which the run methods turn into a return value.
 */
#include "support/rig.h"

#include <utility>

#include "door/state.h"
#include "door/statusline.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "platform/serialkit.h"
#include "script/runner.h"
#include "script/state.h"
#include "session/text.h"
#include "startup/startup.h"

namespace quarn::support {

std::string Script(std::initializer_list<std::string_view> lines, std::string_view header) {
  std::string text = std::string(header) + "\r\n";
  for (std::string_view line : lines) text += std::string(line) + "\r\n";
  return text;
}

std::string Plain(std::string_view colourText) {
  std::string text;
  for (size_t i = 0; i < colourText.size(); ++i) {
    // Skipping the code byte here and the loop's own step pass both bytes, so "`2Hi" gives "Hi"; a
    // lone backtick at the end is just dropped.
    if (colourText[i] == '`') {
      ++i;
    } else {
      text += colourText[i];
    }
  }
  return text;
}

// The fields are set after NewSession because it replaces the whole session.
Rig::Rig(Line line) {
  NewSession();
  session.homeDirectory = kHome;
  session.host.dataDirectory = kData;
  session.modem.callerName = "Board Caller";
  if (line == Line::kRemote) {
    session.modem.port = 1;
    serial.Open(session.modem, session.modem.irq);
  }
}

Rig::Rig(const InstallationOptions& options, double clockStep) : clock(clockStep) {
  WriteInstallation(files, options);
  NewSession();
}

Rig::Rig(OnDisk) : folder(std::make_unique<InstallationFolder>()) { NewSession(); }

// Only the session and console are replaced: queued keys, channel bytes, files and the clock carry
// over, so a test can prepare them before RunVisit.
void Rig::NewSession() {
  session = DoorSession();
  console = platform::Console();
  platform::Files* const store = folder ? static_cast<platform::Files*>(&folder->files) : &files;
  session.platform = {store, &console, &keyboard, &clock, &serial};
}

SessionOver Rig::RunVisit(const std::string& commandLine) {
  NewSession();
  try {
    startup::RunVisit(session, commandLine);
  } catch (const SessionOver& over) {
    return over;
  }
}

SessionOver Rig::RunVisit() {
  return RunVisit(folder ? folder->CommandLine() : std::string(kInstallationCommandLine));
}

bool Rig::RunScript(const std::string& name) {
  session.runner->currentScript = name;
  try {
    script::InitFile(session, name);
    script::RunScript(session);
  } catch (const SessionOver&) {
    return true;
  }
  return false;
}

bool Rig::RunLines(std::initializer_list<std::string_view> lines) {
  session.runner->elevatorMode = false;
  Put("TEST.IGM", Script(lines));
  return RunScript();
}

void Rig::Put(const std::string& name, std::string bytes) {
  files.Put(kHome + name, std::move(bytes));
}

// The remaining time is stored before the clock is armed and released.
void Rig::StartClock(int32_t minutes, int32_t seconds) {
  session.time.minutesLeft = minutes;
  session.time.secondsLeft = seconds;
  session.time.statusEnabled = true;
  door::ArmClock(session);
  door::ReleaseClock(session);
}

std::string Rig::TakeSent() { return std::exchange(serial.sent, std::string()); }

std::string Rig::Row(int row) const { return TrimRight(console.model().RowText(row)); }

std::vector<std::string> Rig::ScreenLines() const {
  std::vector<std::string> rows;
  // Rows count from 1, so entry 0 is row 1; empty rows between filled ones stay, keeping that
  // mapping.
  for (int row = 1; row <= platform::kScrollRows; ++row) rows.push_back(Row(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace quarn::support
