// News and notify: /NEWS: appends one line to the host game's news file,
// /NEWSLINE appends a separator line, /NOTIFY is accepted and does nothing.
// The news file belongs to the host game; this program only appends to it, one
// shared open per line.
#pragma once

#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// 29 blanks, a dark grey colour code, 15 horizontal line characters, CR LF.
std::string NewsSeparator();

// One command per word. /NEWS: writes MatchLine from position 7 up to its last
// character (not included), nothing when that is empty. A news file that
// cannot be appended to is a Fault.
void NewsTextCommand(DoorSession& session);
void NewsLineCommand(DoorSession& session);
void NotifyCommand(DoorSession& session);

}  // namespace quarn::script
