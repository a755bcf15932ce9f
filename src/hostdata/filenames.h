// The names of the node's and the host's files, each spelt here once, so that
// the door, the sandbox of --try and the sysop's messages name them alike. A
// name is given in the spelling the program creates it with; it is found in
// any case (platform/files.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::hostdata {

// In the node directory. A node file is base + ".CFG" for node 0 and
// base + "." + the node number otherwise; the time-left file is
// "TimeLeft." + the node number on every node.
inline constexpr std::string_view kHostConfigBase = "ZORVANE";
inline constexpr std::string_view kModemBase = "MODEM";
inline constexpr std::string_view kTimeLeftBase = "TimeLeft";

// In the host's data directory.
inline constexpr std::string_view kPlayersFile = "PLAYERS.DAT";
inline constexpr std::string_view kNameListFile = "NAMELIST.DAT";
inline constexpr std::string_view kHostTablesFile = "Stuff.Dat";

// In the home directory.
inline constexpr std::string_view kIgmListFile = "IGMLIST.DAT";
inline constexpr std::string_view kSettingsFile = "QuarnIgm.Cfg";
// The spelling a freshly written settings file gets (an existing spelling wins).
inline constexpr std::string_view kNewSettingsFile = "QuarnIGM.Cfg";
inline constexpr std::string_view kVisitLogFile = "QUARN.LOG";
// The information screens the floor menu's "I" shows, in order.
inline constexpr std::string_view kInfoScreenFiles[] = {"QUARN1.ANS", "QUARN2.ANS", "QUARN4.ANS"};

// base + ".CFG" for node 0, base + "." + node otherwise.
std::string NodeFileName(std::string_view base, int16_t node);
// ZORVANE.CFG / ZORVANE.<n>.
inline std::string HostConfigFileName(int16_t node) { return NodeFileName(kHostConfigBase, node); }
// MODEM.CFG / MODEM.<n>.
inline std::string ModemFileName(int16_t node) { return NodeFileName(kModemBase, node); }
// TimeLeft.<n>, node 0 included.
std::string TimeLeftFileName(int16_t node);

}  // namespace quarn::hostdata
