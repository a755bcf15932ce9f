// The sandbox of `quarn --try DIR`: a throw-away installation in a new
// temporary directory on which an IGM author plays the IGMs of a folder of
// their own. The folder is only read: its files are copied into the
// installation's home directory, beside what an installation needs (node 0,
// the demo's host data, a fresh player, a list of floors and an elevator
// script when the folder has none, and trips without a daily limit). The
// directory is removed after the visit, or kept (--keep) so the author can
// read what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {
class Files;
}

namespace quarn::cli {

// The caller of every sandbox visit: their name on the board and in the game.
inline constexpr std::string_view kSandboxBoardName = "IGM Tester";
inline constexpr std::string_view kSandboxPlayerName = "Tester";
// The settings file's line 3 in the sandbox: as many trips as the count can hold.
inline constexpr int kSandboxTrips = 32767;
inline constexpr int kSandboxMinutes = 60;

struct Sandbox {
  std::string root;                 // the temporary directory (node0/, data/, quarn/)
  std::string demo;                 // the demo installation the host data came from
  std::string node;                 // node0/: the current directory of the visit
  std::string home;                 // quarn/: the copy of the folder
  std::string newsFile;             // data/NEWS.TXT, as node 0's host configuration names it
  std::string playersFile;          // the player file in data/, the fresh player first
  std::vector<std::string> floors;  // the floor list's entries as the door keeps them
  uintmax_t newsBytesBefore = 0;    // the news file's size before the visit
  std::string commandLine;          // what the visit is started with (node 0, home quarn/)
};

struct SandboxResult {
  Sandbox sandbox;
  std::string error;  // one line naming the file or folder; "" when it was built
};

// The demo installation whose host data the sandbox takes (a folder holding
// node 0's host configuration in node0/ and the host tables in data/). override (QUARN_DEMO;
// nullptr or "" when unset) is the only place looked at when given; otherwise the installed demo
// beside the program (<prefix>/bin -> <prefix>/share/quarn/demo), then sourceDemo (the source
// tree's demo/, for a program in its build tree). error names the places looked at when none holds
// a demo.
struct DemoPlace {
  std::string folder;
  std::string error;
};
DemoPlace FindDemo(platform::Files& files, const char* override,
                   const std::string& programDirectory, const std::string& sourceDemo);

// Builds the sandbox for the IGM folder in a new directory under tempBase.
// Fails (error set, nothing left under tempBase) when the folder cannot be
// read, holds no control file (*.ZOR, *.LOR) and no floor list, or the demo
// or the temporary directory cannot be used. Never writes into igmFolder.
SandboxResult BuildSandbox(platform::Files& files, const std::string& igmFolder,
                           const std::string& demo, const std::string& tempBase);

// What is printed once the visit is over: where the installation was kept
// (or that it goes), the news lines the visit added and the player record it
// left.
std::string SandboxReport(platform::Files& files, const Sandbox& sandbox, bool kept);
// Removes the installation's directory and all in it; false when some of it
// could not be removed.
bool RemoveSandbox(platform::Files& files, const Sandbox& sandbox);

}  // namespace quarn::cli
