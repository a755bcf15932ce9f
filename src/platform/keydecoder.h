// Terminal input bytes into the keys the door expects: one byte for a normal
// key, byte 0 and the PC scan code for an arrow, edit or function key. Pure, so
// the escape-sequence tables are tested without a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::platform {

// PC scan codes of the extended keys.
inline constexpr int kScanF1 = 59;  // F1..F10 are 59..68
inline constexpr int kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75;
inline constexpr int kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81;
inline constexpr int kScanIns = 82, kScanDel = 83, kScanF11 = 133, kScanF12 = 134;

struct DecodedKey {
  size_t consumed = 0;  // bytes used; 0 = the bytes so far may start a sequence
  std::string key;      // "" with consumed > 0: an unknown sequence, dropped
};

// Decodes the first key of `pending`. The xterm and Linux console forms are
// known (ESC [ A, ESC O P, ESC [ 1 5 ~, ESC [ [ A, with or without modifier
// parameters, which are ignored). Byte 127 (the Backspace key) gives 8. ESC
// followed by anything but "[" or "O" is a lone Escape (27). When `complete`
// is false and the bytes end inside a possible sequence, nothing is consumed;
// when true, a lone ESC is Escape and an unfinished sequence is dropped.
DecodedKey DecodeTerminalKey(std::string_view pending, bool complete);

}  // namespace quarn::platform
