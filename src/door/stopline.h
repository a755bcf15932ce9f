// A start-up stop told in plain words: one line naming the file as the sysop
// wrote it (the home directory as on the command line, the data directory as
// ZORVANE.<n> gives it, with the path it resolved to) and what is wrong, in the
// system's words where the system gave them. The log, the headless
// diagnostics and the line said after the screen is given back all carry it.
#pragma once

#include <string>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// "node <n> did not start: <file as written>: <problem>", or without the file
// part when path is "" (a command line without a home item). path is a door
// path (session.homeDirectory + name, the data directory + name, or a name in
// the node directory); a file in a directory that cannot be opened names the
// directory and the system's reason for it instead.
std::string StopLine(DoorSession& session, const std::string& path, std::string_view problem);

// The file as the sysop wrote it, with where it is when that came from a file:
//   /srv/bbs/qarn/IGMLIST.DAT (the home directory from the command line)
//   PLAYERS.DAT in the data directory "..\data\" of ZORVANE.CFG record 6 (/b/data/PLAYERS.DAT)
//   MODEM.1 in the node directory /srv/bbs/node1
std::string AsWritten(DoorSession& session, const std::string& path);

}  // namespace quarn::door
