/*
 * Checks script loading by handing single command lines to a prepared runner and then reading its
 * state. LoadRig supplies a caller in mid-run and two scripts to load. In these tests Hand gives
 * false when a command returns normally and true when it ends in an error report, and Reported
 * then tells which error it was. The /NEEDS: tests use a plain rig, as they need no open file.
 */
#include "script/loading.h"

#include <gtest/gtest.h>

#include <string>

#include "script/runner.h"
#include "script/state.h"
#include "session/fault.h"
#include "support/familykit.h"

namespace quarn::script {
namespace {

using familykit::Hand;
using familykit::Reported;
using support::Rig;
using support::Script;

// TEST.IGM open and positioned as while its line 10 runs (LineCounter 11),
// after a /GOSUB: on line 4 and a /LABEL on line 6.
struct LoadRig : Rig {
  LoadRig() {
    std::string caller = std::string(support::kTestHeader) + "\r\n";
    // Each line carries its own number, so the text of the next line read shows where the file is
    // positioned.
    for (int line = 2; line <= 12; ++line) caller += "caller line " + std::to_string(line) + "\r\n";
    Put("TEST.IGM", caller);
    Put("OTHER.IGM", Script({"other line 2", "other line 3"}));
    Put("THIRD.IGM", Script({"third line 2"}));
    session.runner->currentScript = "TEST.IGM";
    InitFile(session, "TEST.IGM");
    GoToLine(session, 11);
    session.runner->returnLine = 5;
    session.runner->loopLine = 7;
  }
  // Reads straight from the open file and leaves lineCounter alone; a test that reads this way and
  // then loads another script has to advance the counter itself.
  std::string NextLine() { return session.runner->openScript->ReadLine(); }
};

TEST(Load, CallFrameAndReturn) {
  LoadRig rig;
  RunnerState& runner = *rig.session.runner;
  ASSERT_EQ(runner.lineCounter, 11);
  ASSERT_FALSE(Hand(rig, "/load:other.igm"));
  EXPECT_EQ(runner.currentScript, "OTHER.IGM");
  EXPECT_EQ(runner.callerScript, "TEST.IGM");
  // The header line has already been read, so the loaded script starts at its second line.
  EXPECT_EQ(runner.lineCounter, 2);
  EXPECT_EQ(runner.returnLine, -1);
  EXPECT_EQ(runner.loopLine, -1);
  EXPECT_EQ(rig.NextLine(), "other line 2");

  // Values that differ from the caller's 5 and 7, so that the checks after /UNLOAD fail if the
  // positions are merely left alone.
  runner.returnLine = 3;  // the loaded script's own positions
  runner.loopLine = 3;
  runner.skipMarker = "/KEEP";
  ASSERT_FALSE(Hand(rig, "/UNLOAD"));
  EXPECT_EQ(runner.currentScript, "TEST.IGM");
  EXPECT_EQ(runner.callerScript, "");
  EXPECT_EQ(runner.lineCounter, 11);
  EXPECT_EQ(rig.NextLine(), "caller line 11");
  EXPECT_EQ(runner.returnLine, 5);
  EXPECT_EQ(runner.loopLine, 7);
  EXPECT_EQ(runner.skipMarker, "/KEEP");  // shared by both scripts

  // Answers the Enter prompt of the error report that follows.
  rig.keyboard.Type("\r");
  EXPECT_TRUE(Hand(rig, "/UNLOAD"));  // nothing loaded any more
  EXPECT_TRUE(Reported(rig, ScriptError::kNothingLoaded));
}

TEST(Load, SecondLoadOverwritesTheFrame) {
  LoadRig rig;
  RunnerState& runner = *rig.session.runner;
  ASSERT_FALSE(Hand(rig, "/LOAD:OTHER.IGM"));
  rig.NextLine();
  runner.lineCounter = 3;
  ASSERT_FALSE(Hand(rig, "/LOAD:THIRD.IGM"));
  EXPECT_EQ(runner.callerScript, "OTHER.IGM");
  ASSERT_FALSE(Hand(rig, "/UNLOAD"));
  EXPECT_EQ(runner.currentScript, "OTHER.IGM");
  EXPECT_EQ(rig.NextLine(), "other line 3");
}

TEST(Load, NameCutToTwelveCharacters) {
  LoadRig rig;
  // Stored under the cut name, 12 characters without the extension, so the load succeeds only if
  // the name is cut before the file is looked for.
  rig.Put("AVERYLONGNAM", Script({"long name line 2"}));
  ASSERT_FALSE(Hand(rig, "/LOAD:averylongname.igm"));
  EXPECT_EQ(rig.session.runner->currentScript, "AVERYLONGNAM");
  EXPECT_EQ(rig.NextLine(), "long name line 2");
}

TEST(Load, NamesLeavingTheHomeDirectoryAreNotOpened) {
  // Each name would open the planted script if it were taken as it stands.
  const struct {
    const char* line;
    const char* planted;  // relative to the home directory
  } cases[] = {
      {"/LOAD:..\\OTHER.IGM", "..\\OTHER.IGM"}, {"/LOAD:../OTHER.IGM", "..\\OTHER.IGM"},
      {"/LOAD:a\\..\\..\\x", "a\\..\\..\\x"},   {"/LOAD:\\QUARN\\X.IGM", "QUARN\\X.IGM"},
      {"/LOAD:/QUARN/X.IGM", "QUARN\\X.IGM"},   {"/LOAD:C:X.IGM", "C:X.IGM"},
      {"/LOAD:MISSING.IGM", nullptr},
  };
  for (const auto& c : cases) {
    LoadRig rig;
    // The last case plants nothing: a file that is simply missing must give the same report as a
    // refused name.
    if (c.planted != nullptr) rig.Put(c.planted, Script({"outside"}));
    rig.keyboard.Type("\r");
    EXPECT_TRUE(Hand(rig, c.line)) << c.line;
    EXPECT_TRUE(Reported(rig, ScriptError::kScriptMissing)) << c.line;
    // The report names the script that gave the /LOAD: and its line.
    EXPECT_NE(rig.serial.sent.find("Script file: TEST.IGM -- Approximate Line #10"),
              std::string::npos)
        << c.line;
    // A failed load leaves no call frame behind.
    EXPECT_EQ(rig.session.runner->callerScript, "") << c.line;
  }
}

// The file exists and its name is acceptable, so the error comes from InitFile's look at the
// header and not from the name check.
TEST(Load, WronglyHeadedScriptIsReported) {
  LoadRig rig;
  rig.Put("BAD.IGM", "NOT A SCRIPT\r\nline\r\n");
  rig.keyboard.Type("\r");
  EXPECT_TRUE(Hand(rig, "/LOAD:BAD.IGM"));
  EXPECT_TRUE(Reported(rig, ScriptError::kBadHostScript));
}

TEST(StaysInHome, Names) {
  EXPECT_TRUE(StaysInHome("OTHER.IGM"));
  EXPECT_TRUE(StaysInHome("SUB\\OTHER.IGM"));
  // Two dots inside a longer component are an ordinary part of a name.
  EXPECT_TRUE(StaysInHome("A..B.IGM"));
  EXPECT_FALSE(StaysInHome("SUB\\..\\..\\X"));
  EXPECT_FALSE(StaysInHome("D:\\X"));
}

TEST(Needs, SkipsUnlessANewerEngineIsAskedFor) {
  // The tested engine is at level 16. Text that is no number counts as 0, blanks between digits
  // are ignored, and the eleven-digit case loses its last 7 to the ten-character limit and reads
  // as 1.
  const struct {
    const char* line;
    const char* marker;
  } cases[] = {{"/NEEDS:17", ""},
               {"/NEEDS:16", "/ENDNEED"},
               {"/NEEDS:1", "/ENDNEED"},
               {"/NEEDS:X", "/ENDNEED"},
               {"/NEEDS: 1 7", ""},
               {"/NEEDS:-32768", "/ENDNEED"},
               {"/NEEDS:00000000017", "/ENDNEED"}};  // positions 8 to 17 only
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_FALSE(Hand(rig, c.line)) << c.line;
    EXPECT_EQ(rig.session.runner->skipMarker, c.marker) << c.line;
  }
}

TEST(Needs, NumberOutsideSixteenBitsIsAFault) {
  // The first two lie one step beyond each end of the 16-bit range. The third shows that an
  // exponent is honoured: read as a plain 1, it would only skip the block.
  for (const char* line : {"/NEEDS:32768", "/NEEDS:-32769", "/NEEDS:1E9"}) {
    Rig rig;
    EXPECT_THROW(Hand(rig, line), Fault) << line;
  }
}

}  // namespace
}  // namespace quarn::script
