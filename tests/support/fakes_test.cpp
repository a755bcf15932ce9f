/*
 * Checks the doubles themselves, since other tests lean on their timing. Each test builds its own
 * objects and moves simulated time by hand, so none really waits. Expected moments are given
 * relative to the clock's starting value, which keeps them independent of that value.
 */
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

TEST(FakeClock, WaitsEndAtTheNextArrivalOrTheTimeout) {
  FakeClock clock;
  FakeKeyboard keyboard(&clock);
  FakeSerial serial(&clock);
  ModemSettings remote;
  remote.port = 1;
  int16_t irq = 0;
  serial.Open(remote, irq);
  const double start = clock.Monotonic();

  clock.WaitForInput(10, {});
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 10);

  keyboard.TypeAt(start + 13, "a");
  serial.ReceiveAt(start + 40, "x");
  // Asking too early returns nothing and must leave the key queued for the later read.
  EXPECT_EQ(keyboard.ReadKey(), "");
  clock.WaitForInput(10, {});
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 13);
  EXPECT_EQ(keyboard.ReadKey(), "a");

  clock.WaitForInput(5, {});  // the used arrival does not end this wait
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 18);
  EXPECT_FALSE(serial.CharReady());
  clock.WaitForInput(100, {});
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 40);
  EXPECT_TRUE(serial.CharReady());
  EXPECT_EQ(serial.ReadChar(), 'x');

  serial.DropCarrierAt(start + 42);
  EXPECT_FALSE(serial.CarrierLost());
  clock.WaitForInput(60, {});
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 42);
  EXPECT_TRUE(serial.CarrierLost());
  // The waits add up to 10 + 3 + 5 + 22 + 2: only time that really passed counts, not the timeouts
  // asked for.
  EXPECT_DOUBLE_EQ(clock.waited, 42);

  clock.Sleep(1.5);
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 43.5);
}

TEST(FakeClock, TimeOfDayWrapsAtMidnightButMonotonicDoesNot) {
  FakeClock clock(86399.5, "12-31-2026");
  const double start = clock.Monotonic();
  EXPECT_EQ(clock.TimeText(), "23:59:59");
  // 86399.5 + 1.75 is 86401.25, which wraps to 1.25.
  clock.Advance(1.75);
  EXPECT_DOUBLE_EQ(clock.TimeOfDay(), 1.25);
  EXPECT_EQ(clock.TimeText(), "00:00:01");
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 1.75);
  clock.SetTimeOfDay(3600);
  EXPECT_DOUBLE_EQ(clock.Monotonic(), start + 1.75);
  EXPECT_EQ(clock.TimeText(), "01:00:00");
  EXPECT_EQ(clock.DateText(), "12-31-2026");
}

TEST(FakeKeyboard, ExtendedKeysAndOrderByTime) {
  FakeClock clock;
  FakeKeyboard keyboard(&clock);
  keyboard.TypeAt(clock.Monotonic() + 5, "z");
  // The explicit length is needed because the text holds a 0 byte, where a plain literal would
  // end. Typed after "z" was queued, these keys still come first.
  keyboard.Type(std::string("a\0H\r", 4));
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), std::string("\0H", 2));
  EXPECT_EQ(keyboard.ReadKey(), "\r");
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_FALSE(keyboard.Empty());
  clock.Advance(5);
  EXPECT_EQ(keyboard.ReadKey(), "z");
  EXPECT_TRUE(keyboard.Empty());
}

TEST(FakeSerial, LocalSessionAndLostCarrierTakeNothingAndAHangupLosesEither) {
  FakeSerial local;
  ModemSettings settings;  // port 0
  // An arbitrary value that shows whether Open wrote to irq.
  int16_t irq = 7;
  local.Open(settings, irq);
  EXPECT_EQ(irq, 7);
  local.Send("hello");
  local.Receive("k");
  EXPECT_EQ(local.sent, "");
  EXPECT_FALSE(local.CharReady());
  local.DropCarrier();  // no line to lose
  EXPECT_FALSE(local.CarrierLost());
  local.Hangup();  // but a hang-up signal reaches every session
  EXPECT_TRUE(local.CarrierLost());

  FakeSerial remote;
  settings.port = 2;
  remote.Open(settings, irq);
  EXPECT_EQ(irq, kFossilSignature);
  remote.Send("ab");
  remote.Receive("xy");
  // Discards both bytes, which were already due.
  remote.FlushInput();
  EXPECT_FALSE(remote.CharReady());
  EXPECT_EQ(remote.ReadChar(), -1);
  remote.DropCarrier();
  // These bytes must vanish, leaving `sent` as it stood before the carrier dropped.
  remote.Send("lost");
  EXPECT_EQ(remote.sent, "ab");
  EXPECT_TRUE(remote.CarrierLost());
}

}  // namespace
}  // namespace quarn::platform
