// Code page 437, the byte set of the PC text screen, as Unicode: how the local
// screen's cells are drawn on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::platform {

// The Unicode code point drawn for a CP437 byte: 0x01-0x1F and 0x7F are the
// screen's glyphs (U+263A ...), 0x00 and 0x20 a blank, 0xFF a no-break space.
char32_t Cp437ToUnicode(uint8_t byte);

// Appends the code point (below U+10000) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// The bytes as UTF-8 text, each by its code point above (for screen dumps).
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace quarn::platform
