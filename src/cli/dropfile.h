// Drop files: what a board writes for a door about its caller, as DOOR32.SYS
// or as DOOR.SYS, told apart by their first line. ApplyDropFile turns one into
// the node files that start-up reads (the modem file and the time-left file),
// so that the visit then runs exactly as if the board had written those.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace quarn::cli {

enum class DropFormat { kDoor32, kDoorSys };
enum class DropChannel { kLocal, kDescriptor, kStdio };

// The lines of DOOR32.SYS that are read, counted from 1, and its length.
struct Door32Line {
  static constexpr int kCommType = 1;  // 0 local, 1 serial, 2 telnet
  static constexpr int kHandle = 2;    // the open descriptor of types 1 and 2, or kNoHandle
  static constexpr int kRealName = 6;
  static constexpr int kAlias = 7;
  static constexpr int kMinutesLeft = 9;
  static constexpr int kNode = 11;
  static constexpr int kCount = 11;
};

// The lines of DOOR.SYS that are read, and its two lengths.
struct DoorSysLine {
  static constexpr int kPort = 1;  // "COM0:" for a local caller
  static constexpr int kNode = 4;
  static constexpr int kFullName = 10;
  static constexpr int kMinutesLeft = 19;
  static constexpr int kAlias = 36;  // in the long form only
  static constexpr int kShortCount = 31;
  static constexpr int kLongCount = 52;
};

// The comm handle of a caller on standard input and output (types 1 and 2).
inline constexpr std::string_view kNoHandle = "-1";

// More minutes than this (a board's "no limit") count as this many.
inline constexpr int32_t kMostMinutes = 32767;

struct DropFile {
  DropFormat format = DropFormat::kDoor32;
  DropChannel channel = DropChannel::kLocal;
  int64_t handle = -1;     // kDescriptor: the comm handle as the file gives it
  std::string callerName;  // the alias where there is one, else the real name
  int32_t minutesLeft = 0;
  int16_t node = 0;  // 0..99
};

// A drop file, or the line it fails on (0: the file as a whole) and why.
struct DropFileResult {
  bool ok = false;
  DropFile file;
  int line = 0;
  std::string problem;
};

// Reads the fields from the lines of a drop file (line ends removed; blanks
// around a field do not count). A file that is short, or whose first line, a
// name, the comm type, the handle or the minutes cannot be read, fails; so does
// a name that a modem file cannot hold (a double quote with a comma, or first).
// A DOOR32.SYS of comm type 1 or 2 with the handle kNoHandle has its caller on
// standard input and output (kStdio). channelChosen: the caller's channel is
// given otherwise (--stdio, --connect), so the handle is not read at all.
DropFileResult ParseDropFile(const std::vector<std::string>& lines, bool channelChosen = false);

// The modem file and the time-left file of the node for the drop file, its
// caller on the given channel (port: the descriptor of a kDescriptor channel);
// line settings are left as the board set them.
std::vector<platform::TextFile> NodeFiles(const DropFile& file, DropChannel channel, int port,
                                          int16_t node);

// Reads the drop file at path and writes the node's modem file and time-left
// file in the current directory, both or neither; forceStdio puts the caller
// on standard input and output whatever the file says, and a connectedPort
// above 0 (the connection quarn made, --connect) on that descriptor. Otherwise
// a handle is checked to be an open descriptor that the board handed over. ""
// on success, else the one-line error naming the file (and its line), without
// a line end.
std::string ApplyDropFile(platform::Files& files, const std::string& path, int16_t node,
                          bool forceStdio, int connectedPort = 0);

// --- The node number from the drop file ---

// Reads and parses the drop file at path (nothing is written); "" on success,
// else the one-line error naming the file (and its line).
// channelChosen: the caller's channel is given otherwise (--stdio, --connect),
// so the comm handle is not read.
std::string ReadDropFile(platform::Files& files, const std::string& path, DropFile& out,
                         bool channelChosen = false);
// Writes the node files for a drop file already read, as ApplyDropFile does.
std::string WriteNodeFiles(platform::Files& files, const std::string& path, const DropFile& drop,
                           int16_t node, bool forceStdio, int connectedPort = 0);

// The command line a visit with a drop file runs: when no N item comes before
// the home item (an N inside the home path is no node item), the drop file's
// node is put in front; an N item given first wins, with a warning line
// (without a line end) when it disagrees. node: the node the visit runs.
struct NodeChoice {
  std::string commandLine;
  int16_t node = 0;
  std::string warning;  // "" when none
};
NodeChoice ChooseNode(const std::string& commandLine, const DropFile& drop,
                      const std::string& path);

}  // namespace quarn::cli
