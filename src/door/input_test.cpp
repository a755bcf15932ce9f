/*
 * Runs the prompt against a simulated clock, keyboard and serial link, so that minutes of waiting
 * cost no real time and elapsed seconds can be compared exactly. ReadCallerLine blocks until the
 * line is complete or the session ends, so keys, bytes and a lost carrier are scheduled before the
 * call. Afterwards the tests compare the returned text, the bytes sent or the time that has
 * passed.
 */
#include "door/input.h"

#include <gtest/gtest.h>

#include <string>

#include "door/state.h"
#include "platform/platform.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

// The backspace leaves the cursor on the block itself, so the next glyph overwrites it.
const std::string kCursor = "\xde\x08";
// With "ab" typed the block is in column 3. The blank erases it and moves to 4, two backspaces
// lead to 2, the second blank erases the b, and the last backspace returns to column 2.
const std::string kRubOut = "\x20\x08\x08\x20\x08";
const std::string kCursorOff = "\x20\x08";

// The caller's bytes arrive one second into the prompt, so the flush at its
// start does not take them.
struct LineCase {
  const char* name;
  std::string bytes;
  // Zero is allowed: printable bytes are then neither stored nor echoed, and Enter still ends the
  // prompt.
  int16_t maxLength;
  std::string text;
  // The whole output of the prompt, cursor included; it shows that a refused byte sends nothing at
  // all.
  std::string sent;
};

TEST(ReadCallerLine, EachChannelByteIsOneKey) {
  const std::string c = kCursor;
  const LineCase cases[] = {
      {"enter on empty", "\r", 25, "", c + kCursorOff},
      {"two keys", "ab\r", 25, "ab", c + "a" + c + "b" + c + kCursorOff},
      {"backspace on empty sends nothing", "\b\r", 25, "", c + kCursorOff},
      {"backspace", "ab\bc\r", 25, "ac",
       c + "a" + c + "b" + c + kRubOut + c + "c" + c + kCursorOff},
      {"delete rubs out", "ab\x7f\r", 25, "a", c + "a" + c + "b" + c + kRubOut + c + kCursorOff},
      {"length limit", "abc\r", 1, "a", c + "a" + c + kCursorOff},
      {"limit reached, rub out, type again", "ab\bc\r", 1, "c",
       c + "a" + c + kRubOut + c + "c" + c + kCursorOff},
      {"control bytes ignored",
       "\x1b\t\n\x14\x01"
       "a\r",
       25, "a", c + "a" + c + kCursorOff},
      {"echo is not colour-interpreted", "`4\r", 25, "`4", c + "`" + c + "4" + c + kCursorOff},
      {"high bytes are printable", "\xe9\xff\r", 25, "\xe9\xff",
       c + "\xe9" + c + "\xff" + c + kCursorOff},
      {"enter inside a packet ends the line", "ab\rcd\r", 25, "ab",
       c + "a" + c + "b" + c + kCursorOff},
      {"zero maximum takes nothing", "ab\r", 0, "", c + kCursorOff},
  };
  for (const LineCase& lc : cases) {
    SCOPED_TRACE(lc.name);
    Rig rig;
    // Waiting before the prompt starts, so the flush must remove it; otherwise it would turn up in
    // the returned text.
    rig.serial.Receive("typed ahead");
    rig.serial.ReceiveAt(rig.clock.Monotonic() + 1, lc.bytes);
    EXPECT_EQ(ReadCallerLine(rig.session, lc.maxLength), lc.text);
    EXPECT_EQ(rig.TakeSent(), lc.sent);
  }
}

TEST(ReadCallerLine, EchoesLocallyAndErasesTheCursor) {
  Rig rig;
  rig.serial.ReceiveAt(rig.clock.Monotonic() + 1, "ab\bc\r");
  ColourOut(rig.session, "> ");
  EXPECT_EQ(ReadCallerLine(rig.session, 25), "ac");
  // The prompt takes columns 1 and 2, a and c take 3 and 4, and the blank that erased the cursor
  // is in 5, where the cursor then rests.
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 6), "> ac  ");
  EXPECT_EQ(rig.screen().CursorCol(), 5);
}

TEST(ReadCallerLine, RestOfAnEnterIsDroppedEvenInTheNextPrompt) {
  // The NUL needs the counted constructor: a string made from the literal "\0" would be empty.
  for (const std::string& rest : {std::string("\n"), std::string(1, '\0')}) {
    Rig rig;
    const double start = rig.clock.Monotonic();
    rig.serial.ReceiveAt(start + 1, "ab\r");
    EXPECT_EQ(ReadCallerLine(rig.session, 25), "ab");
    // The LF of that Enter arrives late, inside the next prompt.
    rig.serial.ReceiveAt(start + 2, rest + "cd\r" + rest);
    // The CR is remembered in the session, not in the call, so its LF or NUL is still recognised
    // in this second prompt and does not reach the text.
    EXPECT_EQ(ReadCallerLine(rig.session, 25), "cd");
  }
}

TEST(ReadCallerLine, LocalKeysWinAndExtendedKeysAreIgnored) {
  Rig rig;
  const double at = rig.clock.Monotonic() + 1;
  // The length is given because the text contains NULs. Each NUL and the byte after it arrive as
  // one key of two characters, which is ignored.
  rig.keyboard.TypeAt(at, std::string("x\0H\0K", 5) + "y\r");
  rig.serial.ReceiveAt(at, "z");
  EXPECT_EQ(ReadCallerLine(rig.session, 25), "xy");
  // The keyboard is asked first on every turn, so the Enter typed there ends the prompt before z
  // is read.
  EXPECT_TRUE(rig.serial.CharReady());
  EXPECT_EQ(rig.TakeSent(), kCursor + "x" + kCursor + "y" + kCursor + kCursorOff);
}

TEST(ReadCallerLine, LocalSessionReadsOnlyTheKeyboard) {
  Rig rig(Line::kLocal);
  // These bytes come first and hold an Enter, yet must not end a local prompt.
  rig.serial.ReceiveAt(rig.clock.Monotonic() + 1, "zz\r");
  rig.keyboard.TypeAt(rig.clock.Monotonic() + 2, "ok\r");
  EXPECT_EQ(ReadCallerLine(rig.session, 25), "ok");
}

// Seconds of prompt until the session ended (or -1 when the prompt returned).
double SecondsUntilEnd(Rig& rig) {
  const double start = rig.clock.Monotonic();
  const auto over = RunToEnd([&] { ReadCallerLine(rig.session, 25); });
  return over ? rig.clock.Monotonic() - start : -1;
}

// Any key handled starts a new period of 120 seconds, even one that adds nothing to the line: 119
// + 120 = 239 and 100 + 120 = 220.
TEST(ReadCallerLine, IdleCallerIsDisconnectedAfterTwoMinutes) {
  const struct {
    const char* name;
    double keyAt;  // seconds into the prompt, or -1 for none
    std::string key;
    double endsAfter;
  } cases[] = {
      {"no input", -1, "", 120},
      {"a key at 119 seconds", 119, "a", 239},
      {"an ignored arrow key also counts", 119, std::string("\0H", 2), 239},
      {"an ignored control byte also counts", 100, "\x01", 220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.keyAt >= 0) rig.keyboard.TypeAt(rig.clock.Monotonic() + c.keyAt, c.key);
    EXPECT_DOUBLE_EQ(SecondsUntilEnd(rig), c.endsAfter);
    EXPECT_TRUE(rig.serial.closed);
  }
}

TEST(ReadCallerLine, DroppedLineFeedIsNoKeystroke) {
  Rig rig;
  // Stands for a CR read by an earlier prompt. The LF at 100 seconds then counts as its rest and
  // does not restart the period, so the end comes at 120 and not at 220.
  rig.session.input.lastChannelByte = 13;
  rig.serial.ReceiveAt(rig.clock.Monotonic() + 100, "\n");
  EXPECT_DOUBLE_EQ(SecondsUntilEnd(rig), 120);
}

TEST(ReadCallerLine, ClockJumpAcrossMidnightDoesNotEndThePrompt) {
  Rig rig;
  // The period starts at 86340. After midnight the difference is about -86340, far outside the 120
  // to 300 seconds that end the session, so the key at 400 seconds is still accepted.
  rig.clock.SetTimeOfDay(86400 - 60);
  rig.keyboard.TypeAt(rig.clock.Monotonic() + 400, "q\r");
  EXPECT_EQ(ReadCallerLine(rig.session, 25), "q");
}

TEST(ReadCallerLine, TimeLimitReachedWhileWaiting) {
  Rig rig;
  rig.StartClock(1, 2);
  // Starting from 1 minute 2 seconds, three seconds leave 0 minutes 59 seconds, and the session
  // ends as the minutes reach 0.
  EXPECT_DOUBLE_EQ(SecondsUntilEnd(rig), 3);
  EXPECT_EQ(rig.files.Get("TimeLeft.0"), " 0 \r\n 59 \r\n");
  EXPECT_NE(rig.TakeSent().find("You're out of time...."), std::string::npos);
}

TEST(ReadCallerLine, CarrierLostMidPrompt) {
  Rig rig;
  rig.serial.ReceiveAt(rig.clock.Monotonic() + 1, "ab");
  rig.serial.DropCarrierAt(rig.clock.Monotonic() + 5);
  EXPECT_DOUBLE_EQ(SecondsUntilEnd(rig), 5);
  // No bytes to erase the cursor follow: the session ends inside the prompt, which never gets to
  // its Enter branch.
  EXPECT_EQ(rig.TakeSent(), kCursor + "a" + kCursor + "b" + kCursor);
}

// Counts the waits, to tell blocking from spinning.
class CountingClock : public platform::FakeClock {
 public:
  // Passes the wait on after counting it, since the simulated time has to move forward.
  void WaitForInput(double seconds, std::span<const int> fds) override {
    ++waits;
    FakeClock::WaitForInput(seconds, fds);
  }
  int waits = 0;
};

TEST(ReadCallerLine, WaitsBlockUntilTheNextTick) {
  Rig rig;
  CountingClock clock;
  rig.session.platform.clock = &clock;
  rig.StartClock(30, 0);
  // Measured on this clock, because SecondsUntilEnd reads the rig's own, which the session no
  // longer uses.
  const double start = clock.Monotonic();
  const auto over = RunToEnd([&] { ReadCallerLine(rig.session, 25); });
  ASSERT_TRUE(over.has_value());
  EXPECT_DOUBLE_EQ(clock.Monotonic() - start, 120);
  // One wait a second for 120 seconds, and one to spare; a loop that polled without blocking would
  // need far more.
  EXPECT_LE(clock.waits, 121);
  EXPECT_EQ(rig.session.time.minutesLeft, 28);
}

}  // namespace
}  // namespace quarn::door
