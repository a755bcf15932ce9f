/*
 * Keeps the caller's remaining time in session.time and turns the passing of real seconds into
 * ticks. ArmClock sets a deadline and ReleaseClock lets ticks through; from then on PollEvents
 * compares the clock with nextTickAt and goes through RunTick to ClockTick, which counts down,
 * redraws the clock, pushes output and may end the session. A hold delays a tick without losing
 * it, and however many periods pass meanwhile, one tick makes up for them. The inTick flag stops
 * output made during a tick from starting another.
 */
#include "door/statusline.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "door/colourout.h"
#include "door/screen.h"
#include "door/seriallink.h"
#include "door/sessionend.h"
#include "door/state.h"
#include "door/visitlog.h"
#include "hostdata/filenames.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "platform/serialkit.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::door {
namespace {

constexpr int kStatusRow = 25;
// The pieces ahead of the digits in DrawStatusLine take 5+16+2+22+3 columns and "Mins: " takes 6,
// 54 in all, so the two must change together.
constexpr int kClockColumn = 55;
constexpr int kClockWidth = 9;
constexpr int kStatusBackground = 3;
constexpr double kTickPeriod = 1.0;
constexpr double kNoTick = 1e9;

// A number as the time-left file holds it: a blank or minus sign, the digits,
// a trailing blank, CR LF.
std::string TimeFileNumber(int32_t value) {
  // Widened before the sign is dropped: -2147483648 has no positive counterpart in 32 bits.
  const int64_t wide = value;
  return (wide < 0 ? "-" : " ") + NumberText(wide < 0 ? -wide : wide) + " \r\n";
}

int32_t ReadTimeNumber(platform::TextReader& reader, const std::string& name) {
  const std::string text = reader.ReadNumberText();
  // An empty text counts as missing only at the end of the file: "5\r\n" yields the minutes and
  // throws on the seconds.
  if (text.empty() && reader.AtEnd()) throw Fault("Input past end of " + name);
  return LeadingInt32(text);
}

struct StatusPiece {
  int fg;
  std::string text;
};

// Clears the running flag however the tick is left (OutOfTime leaves by throwing).
struct TickScope {
  explicit TickScope(TimeState& time) : time_(time) { time_.inTick = true; }
  ~TickScope() { time_.inTick = false; }
  // A copy would clear the flag when destroyed, while the tick was still running.
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

 private:
  TimeState& time_;
};

// Writes to the local screen model directly, so the caller is sent nothing.
void DrawClock(DoorSession& session) {
  const TimeState& time = session.time;
  platform::ScreenModel& model = session.platform.console->model();
  const platform::ScreenModel::CursorPlace cursor = model.SaveCursor();
  model.MoveCursor(kStatusRow, kClockColumn);
  model.SetForeground(1);
  model.SetBackground(kStatusBackground);
  // The padding wipes what a longer time left behind, as when 100:00 becomes 99:59.
  model.Write(PadRight(ClockText(time.minutesLeft, time.secondsLeft), kClockWidth));
  model.RestoreCursor(cursor);
  // The colours come from the session's record, not from what the model held before the clock was
  // drawn.
  model.SetForeground(session.colour.fg);
  model.SetBackground(session.colour.bg);
}

// A tick due at 11.0 and run at 11.25 puts the next at 12.0; run at 15.5, it puts the next at
// 16.5. The schedule is settled before ClockTick, which may leave by throwing.
void RunTick(DoorSession& session, double now) {
  TimeState& time = session.time;
  // On time, the tick keeps its phase; after a busy stretch the missed ones
  // collapse into this one and the next falls due a full period later.
  time.nextTickAt =
      (now - time.nextTickAt < kTickPeriod) ? time.nextTickAt + kTickPeriod : now + kTickPeriod;
  time.tickPending = false;
  ClockTick(session);
}

}  // namespace

void LoadTime(DoorSession& session) {
  const std::string name = hostdata::TimeLeftFileName(session.nodeNumber);
  const std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(name);
  session.time.minutesLeft = ReadTimeNumber(*reader, name);
  session.time.secondsLeft = ReadTimeNumber(*reader, name);
}

void SaveTime(DoorSession& session) {
  session.platform.files->WriteText(
      hostdata::TimeLeftFileName(session.nodeNumber),
      TimeFileNumber(session.time.minutesLeft) + TimeFileNumber(session.time.secondsLeft));
}

std::string ClockText(int32_t minutes, int32_t seconds) {
  std::string secs = NumberText(seconds);
  if (secs.size() < 2) secs.insert(0, "0");
  return NumberText(minutes) + ":" + secs;
}

void DrawStatusLine(DoorSession& session) {
  if (!session.time.statusEnabled) return;
  const std::array<StatusPiece, 9> pieces = {{
      {15, "\xdb\xb2\xb1\xb0 "},
      {1, PadRight(StripColourCodes(session.player.playerName), 16)},
      {0, "\xb3 "},
      {1, PadRight(session.modem.callerName, 22)},
      {0, " \xb3 "},
      {1, "Mins: " +
              PadRight(ClockText(session.time.minutesLeft, session.time.secondsLeft), kClockWidth)},
      {0, " \xb3 "},
      {4, "^T = Chat "},
      {15, "\xb0\xb1\xb2\xdb"},
  }};
  platform::ScreenModel& model = session.platform.console->model();
  model.MoveCursor(kStatusRow, 1);
  model.SetBackground(kStatusBackground);
  for (const StatusPiece& piece : pieces) {
    model.SetForeground(piece.fg);
    model.Write(piece.text);
  }
  PlaceCursor(session, 1, 1);
  // session.colour is left alone, so the next DrawClock puts the recorded colours back.
  model.SetForeground(7);
  model.SetBackground(0);
}

void ArmClock(DoorSession& session) {
  TimeState& time = session.time;
  time.tickArmed = true;
  time.tickHeld = true;
  time.tickPending = false;
  time.nextTickAt = session.platform.clock->Monotonic() + kTickPeriod;
}

void HoldClock(DoorSession& session) { session.time.tickHeld = true; }

void ReleaseClock(DoorSession& session) {
  TimeState& time = session.time;
  time.tickHeld = false;
  // Inside a tick only the hold is lifted; the tick under way is not entered again.
  if (!time.tickArmed || time.inTick) return;
  const double now = session.platform.clock->Monotonic();
  // The time is checked as well as the flag, since a tick may have fallen due with no PollEvents
  // call to mark it.
  if (time.tickPending || now >= time.nextTickAt) RunTick(session, now);
}

void StopClock(DoorSession& session) {
  TimeState& time = session.time;
  time.tickArmed = false;
  time.tickHeld = false;
  time.tickPending = false;
}

// Ignores tickHeld on purpose: PollEvents must still get through to mark a held tick as pending.
bool TickMayRun(DoorSession& session) {
  const TimeState& time = session.time;
  // Called after every line of output: the cheap reading rules out most calls.
  return time.tickArmed && !time.inTick &&
         session.platform.clock->MonotonicCoarse() + platform::kCoarseLag >= time.nextTickAt;
}

void PollEvents(DoorSession& session) {
  if (!TickMayRun(session)) return;
  TimeState& time = session.time;
  platform::Clock& clock = *session.platform.clock;
  const double now = clock.Monotonic();
  // The coarse reading plus its lag can be early, so the exact clock decides.
  if (now < time.nextTickAt) return;
  if (time.tickHeld) {
    time.tickPending = true;
    return;
  }
  RunTick(session, now);
}

double SecondsToNextTick(DoorSession& session) {
  const TimeState& time = session.time;
  if (!time.tickArmed || time.tickHeld) return kNoTick;
  const double left = time.nextTickAt - session.platform.clock->Monotonic();
  return left > 0 ? left : 0;
}

void ClockTick(DoorSession& session) {
  TimeState& time = session.time;
  if (time.inTick) return;
  const TickScope scope(time);
  // 1:00 becomes 0:59, and 0:00 becomes -1:59.
  if (--time.secondsLeft < 0) {
    time.secondsLeft = 59;
    --time.minutesLeft;
  }
  if (time.statusEnabled) DrawClock(session);
  // Whatever the script does meanwhile, both screens move once a second.
  session.platform.console->Refresh();
  PushOutput(session);
  // The session ends on reaching 0:59, not 0:00. With the status line off, the count goes on below
  // zero and ends nothing.
  if (!time.statusEnabled || time.minutesLeft >= 1) return;
  OutOfTime(session);
}

void OutOfTime(DoorSession& session) {
  ColourOut(session, "`%\r\n\r\n");
  ColourOut(session, "`$You're out of time....\r\n");
  ColourOut(session, "\r\n");
  // Saving and noting come before EndSession, which does not return. The time saved is the one
  // after the last countdown, such as 0:59.
  SaveTime(session);
  NoteVisitEnd(session, VisitEnd::kOutOfTime);
  EndSession(session);
}

}  // namespace quarn::door
