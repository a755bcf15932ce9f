// A small complete installation held in memory (MemFiles), and a visit that
// runs on it with the platform doubles. The fuzz targets and the benchmarks
// share it: start-up finds every file it needs, floor 1 is a host-dialect IGM
// and floor 2 a LORD one, and a third script is there for /LOAD: to call.
//
//   fuzz::Visit visit({.igmBody = "`2Hello |A\r\n"});
//   visit.keyboard.Type("1\r");
//   const SessionOver over = visit.Run();
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/fakes.h"
#include "session/doorsession.h"
#include "session/fault.h"

namespace quarn::fuzz {

inline constexpr const char* kHome = "C:\\QUARN\\";
inline constexpr const char* kData = "C:\\DATA\\";
inline constexpr const char* kCommandLine = "N0 #C:\\QUARN\\";
inline constexpr const char* kPlayersFile = "C:\\DATA\\PLAYERS.DAT";
inline constexpr const char* kHostHeader = "ZORVANE IGM SCRIPT: FLOOR";
inline constexpr const char* kLordHeader = "LORD IGM SCRIPT: FLOOR";
// The caller's record is the second of the three in PLAYERS.DAT.
inline constexpr int kCallerRecord = 2;

struct InstallationOptions {
  bool remote = false;     // a caller on port 1 (FOSSIL stand-in) instead of a local visit
  int minutesLeft = 30;    // the time-left file
  std::string elevatorBody = "`2Welcome aboard.\r\n`71 `3- Host floor\r\n`72 `3- Lord floor\r\n";
  std::string igmBody = "`7Inside floor 1.\r\n";     // FLOOR1.IGM after its header
  std::string lordBody = "`7Inside floor 2.\r\n";    // FLOOR2.IGM after its header
};

// Writes every file of the installation into `files` (node files relative to
// the current directory, the rest under kHome and kData).
void WriteInstallation(platform::MemFiles& files, const InstallationOptions& options);

// The three PLAYERS.DAT records as written by WriteInstallation.
std::string PlayersBytes();

// A FakeClock whose monotonic time also moves on by `step` seconds at every
// reading, as real time does while the program works: a script that loops
// without ever waiting still reaches the caller's time limit. Waits still cost
// nothing. A step of 0 behaves exactly as FakeClock.
class WorkingClock : public platform::FakeClock {
 public:
  explicit WorkingClock(double step) : step_(step) {}
  double Monotonic() override {
    if (step_ > 0) Advance(step_);
    return FakeClock::Monotonic();
  }

 private:
  double step_;
};

// One visit on the doubles over a fresh installation.
struct Visit {
  explicit Visit(const InstallationOptions& options = {}, double clockStep = 0);
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  // Runs start-up (and so the whole visit) until SessionOver, which it returns.
  // Anything else thrown propagates: main would not catch it either.
  SessionOver Run();

  WorkingClock clock;
  platform::FakeKeyboard keyboard{&clock};
  platform::FakeSerial serial{&clock};
  platform::MemFiles files;
  platform::Console console;
  DoorSession session;
};

}  // namespace quarn::fuzz
