// Colour-coded output: the one path of caller-visible text. ColourOut writes a
// text with backtick colour codes to the local screen (LocalOut: console colours
// and a subset of ANSI sequences) and to a remote caller (RemoteOut: the codes
// translated into ANSI, sent through the serial link). It adds no line ends.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// ANSI colour index (0..7 normal, 10 + colour bright) to console colour.
inline constexpr std::array<int16_t, 21> kColourMap = {0,  4,  2,  6, 1,  5,  3,  7, 0, 0, 8,
                                                       12, 10, 14, 9, 13, 11, 15, 0, 0, 0};

// The entry for caller-visible output. Ends the session (EndSession, no return)
// when a remote caller's carrier is lost, tested before anything is written and
// again just before the remote bytes are sent.
void ColourOut(DoorSession& session, std::string_view text);
// ColourOut of the text followed by CR LF, without a copy of its own.
void ColourOutLine(DoorSession& session, std::string_view text);
// Writes the text on the local screen, interpreting colour codes and the ANSI
// subset (colours, cursor placement and moves, erase line, clear screen, save
// and restore cursor).
void LocalOut(DoorSession& session, std::string_view text);
// Translates the text with ToAnsi and sends it to a remote caller (ends the
// session first when the carrier is lost). In a local session it only translates.
void RemoteOut(DoorSession& session, std::string_view text);
// Writes the bytes to both sides exactly as they are, without interpreting any
// code: the echo of typed keys and the literal sample lines of a report.
void RawOut(DoorSession& session, std::string_view bytes);
// Writes the bytes on the local screen only, exactly as they are, in the colours
// then current: the sysop's messages (fault reports, start-up notes), which the
// caller must never see.
void PlainLocalOut(DoorSession& session, std::string_view bytes);

}  // namespace quarn::door
