// The one visit rig of the tests, fuzz targets and benchmarks: a DoorSession
// wired to the platform doubles, started in one of three ways.
//
//   Rig rig;                        // as after start-up: remote caller on port 1
//   Rig rig(Line::kLocal);          //   ... or the local session (port 0)
//   Rig rig(InstallationOptions{}); // the in-memory installation, not started
//   Rig rig(kOnDisk);               // a temporary installation folder, not started
//
// A test queues keys and channel bytes, changes files, then runs a script
// (RunScript, RunLines) or the whole visit (RunVisit), and reads the screen
// model, the bytes sent to the caller and the files.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rig brings the door's routines with it, as most tests drive them directly.
#include "door/colourout.h"
#include "door/input.h"
#include "door/statusline.h"
#include "platform/console.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "support/fakes.h"
#include "support/folder.h"
#include "support/installation.h"

namespace quarn::support {

inline constexpr const char* kTestHeader = "ZORVANE IGM SCRIPT: TEST";
// What a caller receives when an IGM's script ends.
inline constexpr std::string_view kCompleted = "\r\n\x1b[1;34;40m--- Script completed.\r\n";

// A script file: the header, then the lines, each ended by CR LF.
std::string Script(std::initializer_list<std::string_view> lines,
                   std::string_view header = kTestHeader);
// The text without its backtick colour codes (each backtick and the byte
// after it), as the screen shows it.
std::string Plain(std::string_view colourText);

// The caller's line of a session started as after start-up.
enum class Line { kRemote, kLocal };
// Chooses the installation folder on disk.
struct OnDisk {};
inline constexpr OnDisk kOnDisk;

class Rig {
 public:
  // As after start-up: home and data folders kHome and kData in the in-memory
  // files (empty), the caller "Board Caller", and a channel open on port 1
  // (kRemote) or the local session (kLocal).
  explicit Rig(Line line = Line::kRemote);
  // The in-memory installation written into `files`, the session not started.
  // The clock moves on by clockStep at every reading (WorkingClock).
  explicit Rig(const InstallationOptions& options, double clockStep = 0);
  // A fresh installation folder on disk (`folder`), the session not started.
  explicit Rig(OnDisk);
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Runs start-up with the command line (on a fresh session and console) until
  // SessionOver, which it returns. Anything else thrown propagates: main would
  // not catch it either.
  SessionOver RunVisit(const std::string& commandLine);
  // ... with the installation's own command line.
  SessionOver RunVisit();
  // Opens the script in the home folder as start-up does and runs it; true
  // when the session ended.
  bool RunScript(const std::string& name = "TEST.IGM");
  // Runs lines of an IGM's script (ElevatorMode 0) as TEST.IGM.
  bool RunLines(std::initializer_list<std::string_view> lines);
  // A file in the home folder of the in-memory files.
  void Put(const std::string& name, std::string bytes);

  // The status line on and the tick running, as after start-up.
  void StartClock(int32_t minutes, int32_t seconds);
  // The bytes sent since the last call.
  std::string TakeSent();

  platform::ScreenModel& screen() { return console.model(); }
  const platform::ScreenModel& screen() const { return console.model(); }
  // The whole screen (rows joined by "\n", trailing blanks removed).
  std::string ScreenText() const { return console.model().Text(); }
  // Row text with trailing blanks removed.
  std::string Row(int row) const;
  // Screen rows 1-24, trailing blanks and trailing empty rows removed.
  std::vector<std::string> ScreenLines() const;

  platform::WorkingClock clock;
  platform::FakeKeyboard keyboard{&clock};
  platform::FakeSerial serial{&clock};
  platform::MemFiles files;
  std::unique_ptr<InstallationFolder> folder;  // only on disk
  platform::Console console;
  DoorSession session;  // last: destroyed first, closing an open script

 private:
  // A fresh session and console wired to the doubles and the rig's files.
  void NewSession();
};

// Runs the action; the SessionOver it ended with, or nothing when it returned.
template <typename Action>
std::optional<SessionOver> RunToEnd(Action&& action) {
  try {
    action();
  } catch (const SessionOver& over) {
    return over;
  }
  return std::nullopt;
}

}  // namespace quarn::support
