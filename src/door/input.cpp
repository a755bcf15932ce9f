#include "door/input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "door/colourout.h"
#include "door/seriallink.h"
#include "door/sessionend.h"
#include "door/state.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "platform/platform.h"
#include "session/doorsession.h"

namespace quarn::door {
namespace {

constexpr const char* kCursor = "\xde\x08";
constexpr const char* kRubOut = "\x20\x08\x08\x20\x08";
constexpr const char* kCursorOff = "\x20\x08";
constexpr double kIdleTimeout = 120;
constexpr double kIdleWindowEnd = 300;
// The longest single wait; every wait ends by the next tick anyway, this only
// bounds one while the tick is off.
constexpr double kLongestWait = 1.0;

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;

enum class Taken {
  kNothing,  // no key and no byte waited
  kEnter,
  kKey,      // a key or byte handled (the idle period starts again)
  kDropped,  // the rest of an Enter: not a keystroke of its own
};

struct LineInput {
  DoorSession& session;
  size_t maxLength;
  std::string text;
  double idleStart = 0;
};

void RestartIdle(LineInput& line) {
  line.idleStart = std::rint(line.session.platform.clock->TimeOfDay());
}

// Signed seconds since the idle period started, on the time of day.
double IdleDelta(LineInput& line) {
  return line.session.platform.clock->TimeOfDay() - line.idleStart;
}

Taken HandleByte(LineInput& line, int byte) {
  DoorSession& session = line.session;
  if (byte == kCarriageReturn) return Taken::kEnter;
  if (byte == kBackspace || byte == kDelete) {
    if (!line.text.empty()) {
      ColourOut(session, kRubOut);
      ColourOut(session, kCursor);
      line.text.pop_back();
    }
    return Taken::kKey;
  }
  if (byte < 32) return Taken::kKey;
  CheckCarrier(session);
  if (line.text.size() < line.maxLength) {
    const char ch = static_cast<char>(byte);
    RawOut(session, std::string_view(&ch, 1));
    line.text += ch;
    ColourOut(session, kCursor);
  }
  return Taken::kKey;
}

// One local key, or else one byte of the caller's channel; a local key wins.
Taken TakeOne(LineInput& line) {
  DoorSession& session = line.session;
  const std::string key = session.platform.keyboard->ReadKey();
  if (!key.empty()) {
    if (key.size() > 1) return Taken::kKey;  // extended key: ignored
    return HandleByte(line, static_cast<unsigned char>(key[0]));
  }
  CheckCarrier(session);
  if (!IsRemote(session) || !session.platform.serial->CharReady()) return Taken::kNothing;
  const int byte = session.platform.serial->ReadChar();
  const int last = session.input.lastChannelByte;
  session.input.lastChannelByte = byte;
  if (last == kCarriageReturn && (byte == kLineFeed || byte == 0)) return Taken::kDropped;
  return HandleByte(line, byte);
}

// Blocks until a key, a byte, a hang-up, the next tick or the idle deadline.
void WaitForSomething(LineInput& line) {
  DoorSession& session = line.session;
  double timeout = std::min(SecondsToNextTick(session), kLongestWait);
  const double delta = IdleDelta(line);
  // Past the window the idle rule sleeps until the next keystroke starts a new
  // period; forward or backward, 120 - delta seconds reach the time-out.
  if (std::fabs(delta) <= kIdleWindowEnd)
    timeout = std::min(timeout, std::max(0.0, kIdleTimeout - delta));
  std::vector<int> fds;
  for (const int fd : {session.platform.keyboard->PollFd(),
                       IsRemote(session) ? session.platform.serial->PollFd() : -1}) {
    if (fd >= 0) fds.push_back(fd);
  }
  FlushOutput(session);
  session.platform.console->Refresh();
  session.platform.clock->WaitForInput(timeout, fds);
}

}  // namespace

std::string ReadCallerLine(DoorSession& session, int16_t maxLength) {
  LineInput line{session, static_cast<size_t>(std::max<int16_t>(maxLength, 0)), {}};
  if (IsRemote(session)) session.platform.serial->FlushInput();
  ColourOut(session, kCursor);
  RestartIdle(line);
  for (;;) {
    PollEvents(session);
    const double idle = std::fabs(IdleDelta(line));
    if (idle >= kIdleTimeout && idle <= kIdleWindowEnd) {
      NoteVisitEnd(session, VisitEnd::kIdle);
      EndSession(session);
    }
    switch (TakeOne(line)) {
      case Taken::kEnter:
        ColourOut(session, kCursorOff);
        return line.text;
      case Taken::kKey:
        RestartIdle(line);
        break;
      case Taken::kNothing:
        WaitForSomething(line);
        break;
      case Taken::kDropped:
        break;
    }
  }
}

}  // namespace quarn::door
