/*
 * Runs small scripts from start to end and compares the final screen, since a wrong jump shows up
 * as a missing or repeated row. The tests after the table check what the screen cannot show: the
 * error headlines for unset marks, the exact bytes of /HALT and the values a /GOSUB: leaves in the
 * runner state.
 */
#include "script/flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/state.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::kCompleted;
using Lines = std::vector<std::string>;

struct FlowCase {
  const char* name;
  std::vector<std::string> script;
  const char* keys;
  Lines screen;  // rows 1-24 at the end, trailing empty rows dropped
};

class FlowScript : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowScript, Screen) {
  const FlowCase& c = GetParam();
  support::Rig rig;
  // With elevatorMode off, a script that reaches its end finishes with the completion line, which
  // the expected screens contain.
  rig.session.runner->elevatorMode = false;
  std::string text = std::string(support::kTestHeader) + "\r\n";
  for (const std::string& line : c.script) text += line + "\r\n";
  rig.Put("TEST.IGM", text);
  rig.keyboard.Type(c.keys);
  ASSERT_TRUE(rig.RunScript());
  EXPECT_EQ(rig.ScreenLines(), c.screen);
}

// /ANYQUIT lines let a looping script stop: Enter goes on, Q ends the visit.
INSTANTIATE_TEST_SUITE_P(
    Scripts, FlowScript,
    testing::Values(
        FlowCase{"GosubTwiceReturnTwice",
                 {"/GOSUB:SUBA", "never", "SUBA", "in A", "/GOSUB:SUBB", "/ANYQUIT", "after B",
                  "/RETURN", "SUBB", "in B", "/RETURN"},
                 "\r\rq\r",
                 {"in A", "in B", "after B", "after B"}},
        FlowCase{"LoopBackToLabel",
                 {"first", "/LABEL", "top", "/ANYQUIT", "/LOOP"},
                 "\r\rq\r",
                 {"first", "top", "top", "top"}},
        FlowCase{"LabelInSkippedBlockNotRun",
                 {"/LABEL", "start", "/GOTO:JUMP", "/LABEL", "JUMP", "/ANYQUIT", "/LOOP"},
                 "\rq\r",
                 {"start", "start"}},
        FlowCase{"LabelCutToTwelve",
                 {"/GOTO:ABCDEFGHIJKLMNO", "ABCDEFGHIJK is one short", "abcdefghijklxyz", "shown"},
                 "",
                 {"shown", "", "--- Script completed."}},
        FlowCase{"LabelAnyCaseIndented",
                 {"/goto:Here", "skipped", "    HERE we are", "next"},
                 "",
                 {"next", "", "--- Script completed."}},
        FlowCase{"BlankAfterColonNeverMet",
                 {"/GOTO: START", "START", "  START", "never"},
                 "",
                 {"", "--- Script completed."}},
        FlowCase{"LabelEarlierIsNotFound",
                 {"BACK", "shown once", "/GOTO:BACK", "never"},
                 "",
                 {"BACK", "shown once", "", "--- Script completed."}},
        FlowCase{"EmptyGotoDoesNothing",
                 {"/GOTO:", "still here"},
                 "",
                 {"still here", "", "--- Script completed."}},
        FlowCase{"HaltEndsAtOnce", {"bye", "/HALT", "never"}, "", {"bye"}},
        FlowCase{
            "AbortStandardPrompt", {"/ABORT", "never"}, "\r", {"Please press <enter> To end:"}},
        FlowCase{"AbortOwnPrompt", {"/abort:`4Leaving now: ", "never"}, "k\r", {"Leaving now: k"}}),
    [](const testing::TestParamInfo<FlowCase>& p) { return std::string(p.param.name); });

TEST(Flow, ReturnAndLoopNeedTheirMarks) {
  struct Case {
    const char* line;
    const char* headline;
  };
  for (const Case& c : {Case{"/RETURN", "ATTEMPTED USE OF /RETURN BEFORE /GOSUB DETECTED"},
                        Case{"/LOOP", "ATTEMPTED USE OF /LOOP BEFORE /LABEL DETECTED"}}) {
    support::Rig rig;
    rig.keyboard.Type("\r");
    // The jump passes over the /LABEL, so /LOOP must still find no mark. The same script serves
    // /RETURN, since it has no /GOSUB:.
    ASSERT_TRUE(rig.RunLines({"/GOTO:X", "/LABEL", "X", c.line}));
    EXPECT_NE(rig.ScreenText().find(c.headline), std::string::npos) << c.line;
  }
}

TEST(Flow, HaltSendsOneLineBreak) {
  support::Rig rig;
  ASSERT_TRUE(rig.RunLines({"/HALT"}));
  // Checked on the bytes, because a lone line break leaves no visible row.
  EXPECT_EQ(rig.serial.sent, "\r\n");
}

TEST(Flow, GosubSavesTheLineAfterIt) {
  support::Rig rig;
  ASSERT_TRUE(rig.RunLines({"/GOSUB:NOWHERE"}));
  EXPECT_EQ(rig.session.runner->returnLine, 3);
  EXPECT_EQ(rig.session.runner->skipMarker, "NOWHERE");
}

}  // namespace
}  // namespace quarn::script
