// The door's state of one visit, held in DoorSession: the colours and the local
// ANSI memory of the output, the caller's time and the tick, the input reader's
// memory, the output's progress. State only: the routines are in colourout.h,
// statusline.h, input.h, seriallink.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::door {

// Colours last given to the local console, and the memory of the local ANSI
// interpreter. Lives for the whole visit.
struct ColourState {
  int16_t fg = 0;                      // 0..15, or 16..31 after an ANSI blink
  int16_t bg = 0;                      // 0..7
  int16_t blinkOffset = 0;             // 0 or 16, added to every backtick foreground
  int16_t savedRow = 0, savedCol = 0;  // 0, 0: nothing saved yet
  int16_t ansiIntensity = -1;          // -1: none seen yet
  int16_t ansiFg = -1;
  int16_t ansiBg = -1;
};

// The caller's time limit and the once-a-second tick.
struct TimeState {
  int32_t minutesLeft = 0;
  int32_t secondsLeft = 0;
  bool statusEnabled = false;
  // The tick: armed from start-up on, held while start-up loads (ticks that fall
  // due meanwhile are remembered as one), switched off by the session end.
  bool tickArmed = false;
  bool tickHeld = false;
  bool tickPending = false;  // a tick fell due while held
  bool inTick = false;       // no re-entry
  double nextTickAt = 0;     // on the monotonic clock
};

// The caller's output while it waits for room.
struct OutputState {
  // When the line last took bytes (monotonic), counted from the first wait for
  // room; -1 while nothing waits. The stall limit runs from here, across waits.
  double lastProgress = -1;
  // When a busy runner last showed its output (monotonic); -1: not yet.
  double lastShown = -1;
  // Room that ColourOut and RemoteOut reuse from call to call, so a line shown
  // allocates nothing. A nested call finds it taken (moved out) and uses its own.
  std::string text;
  std::string ansi;
};

// What the reader remembers between prompts of one visit.
struct InputState {
  // The last byte taken from the caller's channel (-1: none yet): an LF or NUL
  // right after a CR is the rest of that Enter, even when it arrives later.
  int lastChannelByte = -1;
};

// What the visit log needs to know: the floors chosen and how the visit ended.
enum class VisitEnd {
  kNone,  // nothing noted yet
  kCompleted,
  kLeft,
  kIdle,
  kCarrier,
  kOutOfTime,
  kScriptError,
  kFault,
  kStartupStopped,
};

struct VisitLogState {
  std::vector<std::string> floors;  // control-file names, in the order chosen
  VisitEnd end = VisitEnd::kNone;
  std::string endDetails;       // what follows end=<how> on the visit line
  bool recordNotSaved = false;  // the last save of the caller's record found none
  bool visitWritten = false;
  bool logFailed = false;  // the sysop was told that QUARN.LOG cannot be written
  // The home directory as the sysop wrote it on the command line (case and
  // separators kept, trailing blanks removed).
  std::string homeAsWritten;
  bool startupOver = false;  // the elevator script has been reached
  // The plain line of the start-up stop, said after the screen is given back.
  std::string stopLine;
};

}  // namespace quarn::door
