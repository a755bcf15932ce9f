// Screen helpers shared by prompts, the floor menu, the status line and the
// string commands. Output goes through ColourOut only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// The most of a screen file's line that is held and shown at a time.
inline constexpr size_t kScreenPiece = 65536;

// Shows HomeDirectory + name line by line, line ends not shown; a line longer
// than kScreenPiece goes out in pieces of about that size, never cut inside a
// colour code or an escape sequence. Throws Fault when the file cannot be
// opened or read.
void ShowScreenFile(DoorSession& session, const std::string& name);
// ESC "[2J" on both sides, then the status line redrawn.
void ClearScreen(DoorSession& session);
// ESC "[" row ";" col "H" on both sides; nothing outside 1..80, 1..24.
void PlaceCursor(DoorSession& session, int row, int col);
// Each backtick removed with the byte after it, every "*" removed, and one blank
// appended unless the text ends with a backtick.
std::string StripColourCodes(std::string_view text);

}  // namespace quarn::door
