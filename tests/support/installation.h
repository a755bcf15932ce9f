// A small complete installation held in memory (MemFiles). The fuzz targets,
// the benchmarks and the tests share it: start-up finds every file it needs,
// floor 1 is a host-dialect IGM and floor 2 a LORD one, and a third script is
// there for /LOAD: to call.
#pragma once

#include <string>

#include "support/fakes.h"

namespace quarn::support {

inline constexpr const char* kHome = "C:\\QUARN\\";
inline constexpr const char* kData = "C:\\DATA\\";
inline constexpr const char* kInstallationCommandLine = "N0 #C:\\QUARN\\";
inline constexpr const char* kPlayersFile = "C:\\DATA\\PLAYERS.DAT";
inline constexpr const char* kFloorHeader = "ZORVANE IGM SCRIPT: FLOOR";
inline constexpr const char* kLordFloorHeader = "LORD IGM SCRIPT: FLOOR";
// The caller's record is the second of the three in PLAYERS.DAT.
inline constexpr int kCallerRecord = 2;

struct InstallationOptions {
  bool remote = false;   // a caller on port 1 (FOSSIL stand-in) instead of a local visit
  int minutesLeft = 30;  // the time-left file
  std::string elevatorBody = "`2Welcome aboard.\r\n`71 `3- Host floor\r\n`72 `3- Lord floor\r\n";
  std::string igmBody = "`7Inside floor 1.\r\n";   // FLOOR1.IGM after its header
  std::string lordBody = "`7Inside floor 2.\r\n";  // FLOOR2.IGM after its header
};

// Writes every file of the installation into `files` (node files relative to
// the current directory, the rest under kHome and kData).
void WriteInstallation(platform::MemFiles& files, const InstallationOptions& options);

// The three PLAYERS.DAT records as written by WriteInstallation.
std::string PlayersBytes();

}  // namespace quarn::support
