/*
 * Drives the menu, input, random and wait commands with typed keys and a fake clock. The Ask
 * functions are called directly to compare the screen line by line; the commands go through Hand,
 * after which the tests look at the runner's skip marker, STRING1, the reported error or the time
 * slept. Keys are typed before the call, because the code under test reads until it has an answer
 * it accepts. Tests that need a label set loopLine themselves.
 */
#include "script/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "door/state.h"
#include "door/statusline.h"
#include "platform/platform.h"
#include "script/state.h"
#include "support/familykit.h"

namespace quarn::script {
namespace {

using familykit::Hand;
using familykit::Reported;
using support::Rig;

// As it stands on the screen, with the colour codes gone.
constexpr const char* kInvalid = "Invalid Command. Enter a number or ? to Re-Display room.";

TEST(AskMenuChoice, AnswersAndWhatTheCallerSees) {
  // A blank followed by Enter is an answer and is refused like "x", whereas Enter alone leaves no
  // trace on the screen.
  const struct {
    const char* keys;
    int16_t choice;
    std::vector<std::string> screen;
  } cases[] = {
      {"2\r", 2, {"(123?): 2"}},
      {"23\r", 2, {"(123?): 23"}},  // only the first character counts
      {"?\r", -1, {"(123?): ?"}},
      {"4\r3\r", 3, {"(123?): 4", kInvalid, "(123?): 3"}},
      {"0\rx\r \r1\r",
       1,
       {"(123?): 0", kInvalid, "(123?): x", kInvalid, "(123?):", kInvalid, "(123?): 1"}},
      {"\r\r2\r", 2, {"(123?): 2"}},  // Enter alone: no new prompt
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.keyboard.Type(c.keys);
    EXPECT_EQ(AskMenuChoice(rig.session, 3), c.choice) << c.keys;
    EXPECT_EQ(rig.ScreenLines(), c.screen) << c.keys;
  }
}

TEST(AskText, RepeatsThePromptUntilAnswered) {
  Rig rig;
  // Two bare Enters and then the name: three prompts in all, the first two left unanswered.
  rig.keyboard.Type("\r\rSir Bob\r");
  EXPECT_EQ(AskText(rig.session, "Your name?"), "Sir Bob");
  const std::vector<std::string> screen = {
      "(Your name?):", "(Your name?):", "(Your name?): Sir Bob"};
  EXPECT_EQ(rig.ScreenLines(), screen);
  // The frame's colours reach the caller too.
  EXPECT_NE(rig.serial.sent.find("Your name?"), std::string::npos);
}

TEST(MenuCommands, ChoiceAndInputNeedALabel) {
  for (const auto& [line, code] : {std::pair{"/CHOICE:3", ScriptError::kChoiceBeforeLabel},
                                   std::pair{"/INPUT:Name", ScriptError::kInputBeforeLabel}}) {
    Rig rig;
    rig.keyboard.Type("1\r");
    // In these tests Hand gives true for a line that ends in a reported script error and false for
    // one that runs through.
    EXPECT_TRUE(Hand(rig, line)) << line;
    EXPECT_TRUE(Reported(rig, code)) << line;
  }
}

TEST(MenuCommands, ChoiceOptionsAreClamped) {
  const struct {
    const char* line;
    const char* prompt;
  } cases[] = {{"/CHOICE:0", "(1?):"},
               {"/CHOICE:X", "(1?):"},
               {"/CHOICE:9", "(123456789?):"},
               {"/CHOICE:-5", "(1?):"}};
  for (const auto& c : cases) {
    Rig rig;
    // Stands in for a label already passed; a negative loopLine would raise the label error before
    // any prompt.
    rig.session.runner->loopLine = 2;
    rig.keyboard.Type("1\r");
    ASSERT_FALSE(Hand(rig, c.line));
    // Only the first screen line matters: it shows which keys were offered, followed by the typed
    // 1.
    EXPECT_EQ(rig.ScreenLines().at(0), std::string(c.prompt) + " 1") << c.line;
    EXPECT_EQ(rig.session.runner->skipMarker, "/1CHOICE") << c.line;
  }
}

TEST(MenuCommands, InputStoresTheAnswerInStringOne) {
  Rig rig;
  rig.session.runner->loopLine = 2;
  rig.keyboard.Type("Dragon Slayer\r");
  // The command word is in lower case on purpose: it is matched without regard to case, while the
  // prompt after it is shown as written.
  ASSERT_FALSE(Hand(rig, "/input:Your Title, at most twenty-five!"));
  EXPECT_EQ(rig.session.vars->strings[1], "Dragon Slayer");
  // The prompt keeps the line's case and is cut to 25 characters.
  EXPECT_EQ(rig.ScreenLines().at(0), "(Your Title, at most twent): Dragon Slayer");
}

TEST(MenuCommands, RandomJumpsToASection) {
  // With -1 the product lies between -1 and 0, rounds down to -1 and becomes 0 after adding 1,
  // hence "/0RANDOM".
  const struct {
    const char* line;
    std::set<std::string> markers;
  } cases[] = {
      {"/RANDOM:3", {"/1RANDOM", "/2RANDOM", "/3RANDOM"}},
      {"/RANDOM:0", {"/1RANDOM"}},
      {"/RANDOM:-1", {"/0RANDOM"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    std::set<std::string> seen;
    // With three sections, 300 even draws miss one of them with a chance of about 3 * (2/3)^300,
    // so the test does not fail by bad luck.
    for (int i = 0; i < 300; ++i) {
      ASSERT_FALSE(Hand(rig, c.line));
      seen.insert(rig.session.runner->skipMarker);
    }
    // Comparing whole sets catches a section never drawn as well as one outside the range.
    EXPECT_EQ(seen, c.markers) << c.line;
  }
}

TEST(Wait, SleepsForTheSeconds) {
  // Two characters are read, so "100" counts as 10, and " 3" with its blank counts as 3.
  const struct {
    const char* line;
    double seconds;
  } cases[] = {
      {"/WAIT:5", 5}, {"/WAIT:100", 10}, {"/WAIT:1", 1}, {"/WAIT:20", 20}, {"/WAIT: 3", 3}};
  for (const auto& c : cases) {
    Rig rig;
    const double start = rig.clock.TimeOfDay();
    ASSERT_FALSE(Hand(rig, c.line));
    EXPECT_DOUBLE_EQ(rig.clock.TimeOfDay() - start, c.seconds) << c.line;
    EXPECT_DOUBLE_EQ(rig.clock.waited, c.seconds) << c.line;
  }
}

TEST(Wait, SecondsOutsideOneToTwentyAreAScriptError) {
  // The values just outside both limits, a negative number and a text without a number.
  for (const char* line : {"/WAIT:0", "/WAIT:21", "/WAIT:-1", "/WAIT:X"}) {
    Rig rig;
    rig.keyboard.Type("\r");
    EXPECT_TRUE(Hand(rig, line)) << line;
    EXPECT_TRUE(Reported(rig, ScriptError::kBadWait)) << line;
  }
}

TEST(Wait, EndsAtMidnight) {
  Rig rig;
  // Leaves 1.5 seconds until 86400, where the time of day starts again; the wait must sleep
  // exactly that long, not 5 seconds.
  rig.clock.SetTimeOfDay(86398.5);
  ASSERT_FALSE(Hand(rig, "/WAIT:5"));
  EXPECT_DOUBLE_EQ(rig.clock.waited, 1.5);
}

// A clock whose sleep is cut short by a hang-up after one second, and which
// notes whether the tick was held while it slept.
class HangUpClock : public platform::FakeClock {
 public:
  HangUpClock(DoorSession& session, platform::FakeSerial& serial)
      : session_(session), serial_(serial) {}
  void Sleep(double seconds) override {
    // Noted before the base class sleeps, while the wait is still going on.
    heldWhileAsleep = session_.time.tickHeld;
    FakeClock::Sleep(std::min(seconds, 1.0));
    // The wait finds the carrier gone at its next check and stops with 1 of 10 seconds slept.
    serial_.DropCarrier();
  }
  // Starts as false, so a wait that never sleeps fails the test too.
  bool heldWhileAsleep = false;

 private:
  DoorSession& session_;
  platform::FakeSerial& serial_;
};

TEST(Wait, HoldsTheTickAndEndsEarlyOnHangUp) {
  Rig rig;
  HangUpClock clock(rig.session, rig.serial);
  rig.session.platform.clock = &clock;
  rig.session.time.minutesLeft = 10;
  door::ArmClock(rig.session);
  // The tick is released before the wait, so a held tick during the sleep can only come from the
  // wait itself.
  door::ReleaseClock(rig.session);
  ASSERT_FALSE(Hand(rig, "/WAIT:10"));
  EXPECT_TRUE(clock.heldWhileAsleep);
  EXPECT_DOUBLE_EQ(clock.waited, 1.0);
  EXPECT_FALSE(rig.session.time.tickHeld);  // released afterwards
}

TEST(Wait, NoSleepOnceTheCarrierIsGone) {
  Rig rig;
  // Dropped before the command starts: the check ahead of the first sleep must catch it.
  rig.serial.DropCarrier();
  ASSERT_FALSE(Hand(rig, "/WAIT:5"));
  EXPECT_DOUBLE_EQ(rig.clock.waited, 0.0);
}

}  // namespace
}  // namespace quarn::script
