// A terminal device as the caller's line (a serial port, a pseudo-terminal,
// the board's terminal on standard input and output): raw for the visit, the
// modem file's line settings applied, and put back as found when released.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/serialkit.h"

namespace quarn::platform {

// The speed constant for a line speed in bits per second, or B0 when the
// system has none for it (the line's speed is then left as it is).
speed_t SpeedFor(int32_t baud);

// The modes for the caller's line, made from the modes found: raw (no echo, no
// line editing, no signal keys, no input or output translation, one byte per
// read) and the modem file's flow control (1 XON/XOFF, 2 CTS/RTS, 3 both, else
// none); unless baud is 0 also its speed, data bits (8, else 7), parity (1 odd,
// 2 even, else none) and stop bits (2, else 1).
struct termios CallerLineModes(const struct termios& found, const ModemSettings& settings);

// Puts a terminal descriptor in CallerLineModes for as long as it lives, and
// back in the modes it had when destroyed. Does nothing for a descriptor that
// is not a terminal.
class TerminalLine {
 public:
  TerminalLine(int fd, const ModemSettings& settings);
  ~TerminalLine();
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

 private:
  int fd_;
  bool saved_ = false;
  struct termios found_ = {};
};

// True when the descriptor is a terminal with modem lines (a serial port),
// whose DCD line then tells the carrier; a pseudo-terminal has none.
bool HasModemLines(int fd);
// True when the descriptor has modem lines and DCD is down.
bool CarrierLineDown(int fd);

}  // namespace quarn::platform
