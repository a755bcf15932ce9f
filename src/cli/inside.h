// The morning after a crash: which players PLAYERS.DAT still marks as in the
// program, and clearing one of those marks.
//   quarn --inside N<n> '#HOME'
//   quarn --clear-inside NAME N<n> '#HOME'
// The command line names the node (whose ZORVANE.<n> gives the data
// directory) and the home directory (where QUARN.LOG is), as for a visit.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace quarn::cli {

// Appends one line per marked player ("NAME (record N)") and a closing count
// to out. 0 when the list could be read, 1 when it could not (one line
// naming the file), 2 for a command line without node or home.
int ListInside(platform::Files& files, const std::string& commandLine, std::string& out);

// Blanks the in-program marker of the player's record (the name found as the
// save finds it) with one positioned write of that one byte, and appends a
// QUARN.LOG line. 0 when cleared (or not set: nothing written), 1 for an
// unknown name or a file that cannot be used (one line), 2 as above.
int ClearInside(platform::Files& files, platform::Clock& clock, const std::string& name,
                const std::string& commandLine, std::string& out);

}  // namespace quarn::cli
