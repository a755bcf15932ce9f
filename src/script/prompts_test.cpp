/*
 * Runs short scripts through the real runner and checks what the caller receives, as raw serial
 * bytes where the exact sequence matters and as screen lines where only the picture counts. A
 * "next" line after the command shows whether the script went on and where its text landed.
 */
#include "script/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/state.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::kCompleted;
using support::Rig;

// What ReadCallerLine sends around a bare Enter: the block cursor, then its
// erasure.
constexpr std::string_view kEnterOnly = "\xde\b \b";

// Built apart from EraseLineSequence, so that the other tests do not depend on the function they
// check.
std::string Erase() { return std::string(79, '\b') + std::string(78, ' ') + std::string(79, '\b'); }

TEST(EraseLineSequence, ExactBytes) {
  const std::string erase = EraseLineSequence();
  ASSERT_EQ(erase.size(), 79u + 78u + 79u);
  EXPECT_EQ(erase, Erase());
}

struct PauseCase {
  const char* line;
  std::string prompt;  // as the caller receives it
};

TEST(Pause, PromptWaitAndErase) {
  const std::string standard =
      "\x1b[1;35;40mPlease press \x1b[1;33;40m<enter> \x1b[1;35;40mto continue: ";
  // A bare "/PAUSE:" gives an empty prompt, not the standard one.
  const PauseCase cases[] = {
      {"/PAUSE", standard},
      {"/pausenow", standard},  // only a colon right after the word gives a custom prompt
      {"/PAUSE:", ""},
      {"/PAUSE:`4Hit it ", "\x1b[0;31;40mHit it "},
  };
  for (const PauseCase& c : cases) {
    Rig rig;
    rig.keyboard.Type("\r");
    ASSERT_TRUE(rig.RunLines({c.line, "next"}));
    // The whole stream is compared, so nothing may come between the erasure and "next", not even a
    // line break.
    EXPECT_EQ(rig.serial.sent,
              c.prompt + std::string(kEnterOnly) + Erase() + "next\r\n" + std::string(kCompleted))
        << c.line;
    EXPECT_TRUE(rig.keyboard.Empty()) << c.line;
  }
}

TEST(Pause, ErasedLineIsBlankAndTextStartsThere) {
  Rig rig;
  rig.keyboard.Type("z\r");
  ASSERT_TRUE(rig.RunLines({"above", "/PAUSE", "next"}));
  // "next" takes the line where the prompt stood; the empty line comes from the line break sent
  // ahead of the completion text.
  const std::vector<std::string> expected = {"above", "next", "", "--- Script completed."};
  EXPECT_EQ(rig.ScreenLines(), expected);
}

TEST(AnyQuit, AnswersInAnIgmScript) {
  struct Case {
    const char* keys;
    bool goesOn;
  };
  // Enter alone and any key but Q let the script go on; Q counts in both cases.
  for (const Case& c :
       {Case{"\r", true}, Case{"x\r", true}, Case{"q\r", false}, Case{"Q\r", false}}) {
    Rig rig;
    rig.keyboard.Type(c.keys);
    ASSERT_TRUE(rig.RunLines({"/ANYQUIT", "next"}));
    const std::string& sent = rig.serial.sent;
    EXPECT_EQ(sent.find("next") != std::string::npos, c.goesOn) << c.keys;
    // Quitting ends the session without passing the end of the script, so its completion text must
    // be absent.
    EXPECT_EQ(sent.find("Script completed") != std::string::npos, c.goesOn) << c.keys;
    EXPECT_NE(sent.find("to Quit: "), std::string::npos);
    // The prompt is erased whatever the answer, before a quit as well.
    EXPECT_NE(sent.find(Erase()), std::string::npos) << c.keys;
  }
}

TEST(AnyQuit, OwnPrompt) {
  Rig rig;
  rig.keyboard.Type("\r");
  ASSERT_TRUE(rig.RunLines({"/ANYQUIT:Quit? "}));
  EXPECT_EQ(rig.serial.sent,
            "Quit? " + std::string(kEnterOnly) + Erase() + std::string(kCompleted));
}

TEST(AnyQuit, QInTheElevatorShowsTheFloorMenu) {
  Rig rig;
  // A single entry, which is why the menu offers floors 1-1.
  rig.session.settings.installedIgmList = {"ONE            "};
  rig.Put("igmlist.txt", support::Script({"/ANYQUIT", "never reached"}));
  // The q answers /ANYQUIT and the X leaves the floor menu that follows.
  rig.keyboard.Type("q\rX\r\r");
  ASSERT_TRUE(rig.RunScript("igmlist.txt"));
  const std::string screen = rig.ScreenText();
  EXPECT_NE(screen.find("Quarn Floors 1.1b --  Choose a floor (1-1) or X to exit: X"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("You decide to return to the elevator..."), std::string::npos);
  // The floor menu replaces the rest of the script; its next line must not run.
  EXPECT_EQ(screen.find("never reached"), std::string::npos);
}

TEST(Clear, WipesBothScreens) {
  Rig rig;
  ASSERT_TRUE(rig.RunLines({"old text", "/CLEAR", "new text"}));
  // At the very top, so the cursor went home as well.
  EXPECT_EQ(rig.ScreenLines().front(), "new text");
  EXPECT_EQ(rig.ScreenText().find("old text"), std::string::npos);
  const std::string& sent = rig.serial.sent;
  // The ANSI sequence that clears the whole screen.
  const size_t clear = sent.find("\x1b[2J");
  // Stops the test here if it is absent: npos is the largest value, so the next comparison would
  // pass by mistake.
  ASSERT_NE(clear, std::string::npos);
  EXPECT_LT(sent.find("old text"), clear);
  EXPECT_GT(sent.find("new text"), clear);
}

}  // namespace
}  // namespace quarn::script
