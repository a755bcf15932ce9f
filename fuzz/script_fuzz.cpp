// Whole scripts through the runner: a visit of the in-memory installation, with
// a remote caller, in which the input is the body of a script. Prompts are
// answered from a fixed queue of keys; once it runs dry the idle time-out ends
// the visit, and a script that loops without asking anything reaches the time
// limit because the clock moves on as the program works. The visit must end
// with SessionOver: anything else thrown would reach main's end uncaught.
//
// Input: the first byte picks where the body goes (bit 1 set: the elevator
// script itself; else bit 0 set: the LORD floor; else the host floor); the
// rest is the body.
#include <cstdint>
#include <string>

#include "check.h"
#include "hostdata/playerrecord.h"
#include "installation.h"
#include "session/fault.h"

namespace quarn::fuzz {
namespace {

constexpr double kClockStep = 0.05;  // seconds of work per clock reading
constexpr int kMinutesLeft = 2;      // the limit comes one minute of work later
constexpr const char* kAnswers = "1\r2\rY\rhello there\r?\rQ\r\rN\r3\rX\r1\r";

std::string Record(const std::string& players, int n) {
  return players.substr(static_cast<size_t>(n - 1) * hostdata::kRecordLength,
                        hostdata::kRecordLength);
}

// Nothing outside the caller's record changes, and a visit that ran its end
// leaves the record saved with the in-program marker cleared.
void CheckPlayers(const Visit& visit, const SessionOver& over) {
  const std::string before = PlayersBytes();
  const std::string after = visit.files.Get(kPlayersFile);
  Require(after.size() == before.size(), "PLAYERS.DAT keeps its three whole records");
  Require(Record(after, 1) == Record(before, 1) && Record(after, 3) == Record(before, 3),
          "other players' records are never touched");
  if (over.sessionEnded) {
    Require(Record(after, kCallerRecord)[hostdata::kMarker.offset + 12] == ' ',
            "the session end clears the in-program marker");
  }
}

void CheckScreen(const Visit& visit) {
  const platform::ScreenModel& model = visit.console.model();
  Require(model.CursorRow() >= 1 && model.CursorRow() <= platform::kScreenRows &&
              model.CursorCol() >= 1 && model.CursorCol() <= platform::kScreenColumns,
          "the cursor stays on the screen");
}

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::fuzz;
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  InstallationOptions options;
  options.remote = true;
  options.minutesLeft = kMinutesLeft;
  std::string floorKeys = "1\r";
  if ((setup & 2) != 0) {
    options.elevatorBody = body;
    floorKeys.clear();
  } else if ((setup & 1) != 0) {
    options.lordBody = body;
    floorKeys = "2\r";
  } else {
    options.igmBody = body;
  }
  Visit visit(options, kClockStep);
  visit.keyboard.Type(floorKeys + kAnswers);
  const quarn::SessionOver over = visit.Run();
  CheckPlayers(visit, over);
  CheckScreen(visit);
  return 0;
}
