// The script runner's state of one visit, held in DoorSession: the door's
// settings, the open script and its line, the skip marker, the call frame of
// /LOAD:, and the scripts' variables. State only: the routines are in runner.h
// and the family headers; start-up reads the settings (startup/settings.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarn::platform {
class TextReader;
}

namespace quarn::script {

// The dialect a script is read in: its header and some rows of the command
// table depend on it.
enum class Dialect : int16_t { kHost = 1, kLord = 2 };

// QuarnIgm.Cfg and IGMLIST.DAT as read; the floor menu and the macros use them.
struct Settings {
  int16_t tripsPerDay = 3;
  std::string tripsPerDayText = "3";  // line 3 exactly as written
  // Entry n (1-based) at index n - 1: the first 15 characters of line n,
  // padded with blanks.
  std::vector<std::string> installedIgmList;
};

struct RunnerState {
  std::string currentScript = "igmlist.txt";
  std::unique_ptr<platform::TextReader> openScript;
  // The open script's path, the number of the line it reads next (the header
  // is line 1), and where in the file each line read so far begins
  // (lineStarts[k] for line k + 1): a jump back seeks instead of reading.
  std::string openPath;
  int32_t nextLine = 1;
  std::vector<uint64_t> lineStarts;
  int16_t lineCounter = 0;
  std::string skipMarker;
  int32_t returnLine = -1;
  int32_t loopLine = -1;
  Dialect scriptDialect = Dialect::kHost;
  bool elevatorMode = true;  // the elevator script runs, not an IGM
  std::string currentLine;
  std::string matchLine;
  // The single call frame of /LOAD:.
  std::string callerScript;
  int32_t savedLine = 0;
  int32_t savedReturnLine = -1;
  int32_t savedLoopLine = -1;
};

// The scripts' variables: VAL1..VAL9 and STRING1..STRING6, kept for the whole
// run, never reset and never saved.
struct ScriptVariables {
  std::array<int32_t, 10> val{};         // val[1..9]
  std::array<std::string, 7> strings{};  // strings[1..6]
};

}  // namespace quarn::script
