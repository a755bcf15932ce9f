/*
 * Exercises the time-left file, the status line's layout and the tick's timing on a Rig of
 * platform doubles. The timing tests advance the fake clock by hand, call PollEvents or
 * ReleaseClock and read the effect from secondsLeft, the screen cells, the bytes sent or the saved
 * file. Tests that expect the time to run out go through RunToEnd, which turns the exception that
 * ends a session into a value they can inspect.
 */
#include "door/statusline.h"

#include <gtest/gtest.h>

#include <string>

#include "door/state.h"
#include "hostdata/state.h"
#include "platform/serialkit.h"
#include "session/fault.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

// Columns 55 to 63, the nine cells DrawClock rewrites; substr counts from 0, hence 54.
std::string ClockCells(platform::ScreenModel& screen) { return screen.RowText(25).substr(54, 9); }

TEST(ClockText, MinutesColonTwoDigitSeconds) {
  EXPECT_EQ(ClockText(12, 5), "12:05");
  EXPECT_EQ(ClockText(0, 59), "0:59");
  EXPECT_EQ(ClockText(100, 0), "100:00");
  EXPECT_EQ(ClockText(-1, 59), "-1:59");
}

TEST(TimeLeftFile, LoadsTwoNumbers) {
  const struct {
    std::string bytes;
    int32_t minutes, seconds;
  } cases[] = {
      {" 10 \r\n 0 \r\n", 10, 0},
      {"7,30", 7, 30},
      {"  -2\n\n\n 59.5", -2, 60},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.session.nodeNumber = 4;
    rig.files.Put("TimeLeft.4", c.bytes);
    LoadTime(rig.session);
    EXPECT_EQ(rig.session.time.minutesLeft, c.minutes) << c.bytes;
    EXPECT_EQ(rig.session.time.secondsLeft, c.seconds) << c.bytes;
  }
}

TEST(TimeLeftFile, MissingOrShortFileIsAFault) {
  // In turn: no file at all, nothing for the minutes, nothing for the seconds, and a number beyond
  // the 32-bit limit of 2147483647.
  for (const char* bytes : {static_cast<const char*>(nullptr), "", "5\r\n", "99999999999 0"}) {
    Rig rig;
    if (bytes != nullptr) rig.files.Put("TimeLeft.0", bytes);
    EXPECT_THROW(LoadTime(rig.session), Fault) << (bytes ? bytes : "missing");
  }
}

TEST(TimeLeftFile, SaveWritesBlankOrMinusAndTrailingBlank) {
  Rig rig;
  rig.session.nodeNumber = 2;
  rig.session.time.minutesLeft = 0;
  rig.session.time.secondsLeft = 59;
  SaveTime(rig.session);
  EXPECT_EQ(rig.files.Get("TimeLeft.2"), " 0 \r\n 59 \r\n");
  // The minus takes the place of the leading blank, and the second save replaces the first instead
  // of adding to it.
  rig.session.time.minutesLeft = -3;
  SaveTime(rig.session);
  EXPECT_EQ(rig.files.Get("TimeLeft.2"), "-3 \r\n 59 \r\n");
}

TEST(DrawStatusLine, NinePiecesInTheirColours) {
  Rig rig;
  rig.session.time.statusEnabled = true;
  rig.session.time.minutesLeft = 100;
  rig.session.time.secondsLeft = 0;
  rig.session.player.playerName = "`4Sir Lancelot the Brave";
  rig.session.modem.callerName = "A Board Name Much Longer Than Twenty-Two";
  // Colour 5 and a cursor away from home are set first, so the checks below can tell a homed
  // cursor and an untouched colour record from mere defaults.
  ColourOut(rig.session, "`5\x1b[7;9H");
  rig.TakeSent();
  DrawStatusLine(rig.session);

  const std::string expected = std::string("\xdb\xb2\xb1\xb0 ") + "Sir Lancelot the" + "\xb3 " +
                               "A Board Name Much Long" + " \xb3 " + "Mins: 100:00   " + " \xb3 " +
                               "^T = Chat " + "\xb0\xb1\xb2\xdb";
  // 5+16+2+22+3+15+3+10+4 columns: the pieces fill the row exactly, with both names cut to their
  // widths.
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(rig.screen().RowText(25), expected);
  // Mostly the first and last columns of pieces, where a width off by one would show up as the
  // neighbour's colour.
  const struct {
    int col, fg;
  } colours[] = {{1, 15}, {5, 15}, {6, 1},  {21, 1}, {22, 0}, {24, 1},  {46, 0},
                 {49, 1}, {63, 1}, {64, 0}, {67, 4}, {76, 4}, {77, 15}, {80, 15}};
  for (const auto& c : colours) {
    EXPECT_EQ(rig.screen().At(25, c.col).fg, c.fg) << "column " << c.col;
    EXPECT_EQ(rig.screen().At(25, c.col).bg, 3) << "column " << c.col;
  }
  EXPECT_EQ(rig.screen().CursorRow(), 1);
  EXPECT_EQ(rig.screen().CursorCol(), 1);
  EXPECT_EQ(rig.screen().Foreground(), 7);
  EXPECT_EQ(rig.screen().Background(), 0);
  EXPECT_EQ(rig.session.colour.fg, 5);
  // The caller gets the cursor move alone; the status line stays local.
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;1H");
}

TEST(DrawStatusLine, NothingWhileDisabled) {
  Rig rig;
  DrawStatusLine(rig.session);
  EXPECT_EQ(rig.screen().RowText(25), std::string(80, ' '));
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(ClockTick, RedrawsTheClockAndRestoresCursorAndRecordedColours) {
  Rig rig;
  rig.StartClock(10, 0);
  // Bold yellow is recorded as 14: 6 for yellow plus 8 for bold. The check at the end wants this
  // 14 back, not the unrecorded 9.
  ColourOut(rig.session, "\x1b[0;1;33m\x1b[5;7H");
  rig.screen().SetForeground(9);  // set without being recorded, as a clear does
  ClockTick(rig.session);
  EXPECT_EQ(ClockCells(rig.screen()), "9:59     ");
  for (int col = 55; col <= 63; ++col) {
    EXPECT_EQ(rig.screen().At(25, col).fg, 1);
    EXPECT_EQ(rig.screen().At(25, col).bg, 3);
  }
  EXPECT_EQ(rig.screen().CursorRow(), 5);
  EXPECT_EQ(rig.screen().CursorCol(), 7);
  EXPECT_EQ(rig.screen().Foreground(), 14);
}

// Whatever the script does between prompts, a tick shows both screens: the
// local one with the new clock, and the caller's queued output.
TEST(ClockTick, ShowsTheLocalScreenAndPushesQueuedOutput) {
  struct ShownClock : platform::Display {
    void Show(const platform::ScreenModel& model) override {
      shown = model.RowText(25).substr(54, 4);
    }
    bool Due() override { return false; }  // output alone never shows it here
    std::string shown;
  } display;
  Rig rig;
  rig.console.SetDisplay(&display);
  rig.StartClock(10, 0);
  // The serial double takes nothing for half a second, so the text stays queued until the tick one
  // second on pushes it.
  rig.serial.readsAgainAt = rig.clock.Monotonic() + 0.5;
  ColourOut(rig.session, "Counting");
  EXPECT_EQ(rig.serial.queued, "Counting");
  rig.clock.Advance(1.0);
  PollEvents(rig.session);
  EXPECT_EQ(display.shown, "9:59");
  EXPECT_EQ(rig.serial.sent, "Counting");
}

// A screen line that fills all 80 columns goes on at column 1 of the next row
// even when a tick falls between it and the next line; a cursor only placed in
// column 80 stays there.
TEST(ClockTick, KeepsAPendingWrapAfterColumnEighty) {
  struct Case {
    std::string before;
    int row, col;  // where the next glyph lands
  };
  const Case cases[] = {
      {"\x1b[5;1H" + std::string(80, 'x'), 6, 1},  // column 80 written: the wrap is pending
      {"\x1b[5;80H", 5, 80},                       // only placed there
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.StartClock(10, 0);
    // Colour 4 lets the checks below prove that the clock's own colours did not leak into the text
    // around the tick.
    ColourOut(rig.session, "`4" + c.before);
    ClockTick(rig.session);
    ColourOut(rig.session, "y");
    EXPECT_EQ(rig.screen().At(c.row, c.col).ch, 'y') << c.row;
    // In the other case the y itself lands in column 80, so there is no x to look for.
    if (c.row == 6) {
      EXPECT_EQ(rig.screen().At(5, 80).ch, 'x');
    }
    EXPECT_EQ(rig.screen().At(5, 80).fg, 4) << c.row;
    EXPECT_EQ(rig.screen().Foreground(), 4) << c.row;
  }
}

TEST(ClockTick, CountsDownWithoutDrawingWhileTheStatusLineIsOff) {
  Rig rig;
  rig.session.time.minutesLeft = 0;
  rig.session.time.secondsLeft = 0;
  // Called without RunToEnd: an end of session thrown here would fail the test, which shows that
  // running below zero ends nothing while the line is off.
  ClockTick(rig.session);
  EXPECT_EQ(rig.session.time.minutesLeft, -1);
  EXPECT_EQ(rig.session.time.secondsLeft, 59);
  EXPECT_EQ(rig.screen().RowText(25), std::string(80, ' '));
}

TEST(ClockTick, OneMinuteFiveRunsOutAfterSixTicks) {
  Rig rig;
  rig.StartClock(1, 5);
  rig.TakeSent();
  int ticks = 0;
  const auto over = RunToEnd([&] {
    // The bound merely keeps the test finite should the session fail to end.
    for (; ticks < 100; ++ticks) {
      rig.clock.Advance(1.0);
      PollEvents(rig.session);
    }
  });
  ASSERT_TRUE(over.has_value());
  EXPECT_TRUE(over->sessionEnded);
  // The last tick throws before the loop's increment, so ticks stands at 5 when the sixth one ends
  // the session: 1:05 down to 0:59.
  EXPECT_EQ(ticks + 1, 6);
  EXPECT_EQ(ClockCells(rig.screen()), "0:59     ");
  EXPECT_EQ(rig.files.Get("TimeLeft.0"), " 0 \r\n 59 \r\n");
  EXPECT_NE(rig.screen().Text().find("You're out of time...."), std::string::npos);
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;37;40m\r\n\r\n\x1b[1;33;40mYou're out of time....\r\n\r\n");
  EXPECT_FALSE(rig.session.time.tickArmed);
}

// Starting below a minute grants no grace: the first tick makes it 0:29, saves that and ends.
TEST(ClockTick, NoMinutesLeftEndsAtTheFirstTick) {
  Rig rig;
  rig.StartClock(0, 30);
  const auto over = RunToEnd([&] {
    rig.clock.Advance(1.0);
    PollEvents(rig.session);
  });
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(rig.files.Get("TimeLeft.0"), " 0 \r\n 29 \r\n");
}

TEST(Clock, HeldTicksCollapseIntoOneAtRelease) {
  Rig rig;
  rig.session.time.minutesLeft = 10;
  ArmClock(rig.session);
  rig.clock.Advance(5.0);
  // Two polls while held mark the same pending tick; they do not add up.
  PollEvents(rig.session);
  PollEvents(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 0);
  ReleaseClock(rig.session);
  // Five seconds held cost the caller one: 10:00 becomes 9:59.
  EXPECT_EQ(rig.session.time.secondsLeft, 59);
  PollEvents(rig.session);
  // The release set the next deadline a full second ahead, so 0.75 is too soon and the further
  // 0.25 meets it exactly.
  rig.clock.Advance(0.75);
  PollEvents(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 59);
  rig.clock.Advance(0.25);
  PollEvents(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 58);

  HoldClock(rig.session);
  EXPECT_GT(SecondsToNextTick(rig.session), 100);
  rig.clock.Advance(3.0);
  PollEvents(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 58);
  ReleaseClock(rig.session);
  // The first release ran the tick and moved the deadline on, so the second finds nothing due.
  ReleaseClock(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 57);
}

TEST(Clock, MissedTicksCollapseAndOnTimeTicksKeepTheirPhase) {
  Rig rig;
  rig.StartClock(10, 0);
  // Due at 1.0 but polled at 5.5: one tick runs, and the next is due at 6.5.
  rig.clock.Advance(5.5);
  PollEvents(rig.session);
  PollEvents(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 59);
  EXPECT_DOUBLE_EQ(SecondsToNextTick(rig.session), 1.0);
  // Now at 6.75, a quarter second past 6.5; the deadline moves to 7.5, which leaves 0.75.
  rig.clock.Advance(1.25);  // a little late: the next one stays on the period
  PollEvents(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 58);
  EXPECT_DOUBLE_EQ(SecondsToNextTick(rig.session), 0.75);
}

TEST(Clock, StoppedClockNeverTicks) {
  Rig rig;
  rig.StartClock(10, 0);
  StopClock(rig.session);
  rig.clock.Advance(3.0);
  PollEvents(rig.session);
  // Releasing lifts a hold but does not arm a stopped clock.
  ReleaseClock(rig.session);
  EXPECT_EQ(rig.session.time.secondsLeft, 0);
  EXPECT_GT(SecondsToNextTick(rig.session), 100);
}

// Moves the clock on whenever the screen is shown, so that a tick falls due
// again in the middle of the out-of-time output.
class ClockMovingDisplay : public platform::Display {
 public:
  explicit ClockMovingDisplay(platform::FakeClock& clock) : clock_(clock) {}
  // Two seconds exceed the tick period, so each showing makes another tick due.
  void Show(const platform::ScreenModel&) override { clock_.Advance(2.0); }

 private:
  platform::FakeClock& clock_;
};

TEST(Clock, TickIsNeverReentered) {
  Rig rig;
  ClockMovingDisplay display(rig.clock);
  rig.StartClock(1, 0);
  rig.console.SetDisplay(&display);
  rig.clock.Advance(1.0);
  const auto over = RunToEnd([&] { PollEvents(rig.session); });
  ASSERT_TRUE(over.has_value());
  // One countdown from 1:00. A tick started again from the out-of-time output would have taken off
  // more.
  EXPECT_EQ(rig.session.time.secondsLeft, 59);
  EXPECT_EQ(rig.files.Get("TimeLeft.0"), " 0 \r\n 59 \r\n");
}

}  // namespace
}  // namespace quarn::door
