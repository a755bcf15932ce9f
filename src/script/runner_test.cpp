/*
 * Runs small scripts through the runner and checks the bytes the caller receives, the error report
 * on the screen and the state left behind. A test sets the Rig's runner state and variables,
 * stores a script and runs it until the session ends; a normal end appends kCompleted to the
 * output, an error report does not. The Enter that a report waits for has to be typed before the
 * run starts. The GoToLine tests bypass the loop: they position the open script, read the next
 * line straight from it and, for long scripts, count the bytes read from the file.
 */
#include "script/runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "hostdata/state.h"
#include "platform/textreader.h"
#include "script/scripterror.h"
#include "script/state.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::kCompleted;
using support::Plain;
using support::Rig;
using support::Script;

struct TextCase {
  const char* name;
  std::vector<std::string> lines;
  std::string sent;  // what the caller receives before the end of the script
};

class RunnerText : public testing::TestWithParam<TextCase> {};

// The comparison is exact and includes kCompleted, so a case fails on one extra line break and
// also when the script stops early.
TEST_P(RunnerText, CallerReceives) {
  const TextCase& c = GetParam();
  Rig rig;
  // RunnerState starts with elevatorMode true, so it is cleared to run TEST.IGM as an IGM.
  rig.session.runner->elevatorMode = false;
  std::string text = std::string(support::kTestHeader) + "\r\n";
  for (const std::string& line : c.lines) text += line + "\r\n";
  rig.Put("TEST.IGM", text);
  ASSERT_TRUE(rig.RunScript());
  EXPECT_EQ(rig.serial.sent, c.sent + std::string(kCompleted));
}

// A single trailing backtick is dropped together with the line break: "Hello `" sends "Hello " and
// "World" follows on the same line. A doubled one stays and acts as a colour code. BinaryBytes
// passes its lengths (5, and 7 with the line break) because a plain literal would end at the zero
// byte. LongestLine sits exactly on kMaxLineLength, the last length that is accepted.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunnerText,
    testing::Values(
        TextCase{"EmptyAndBlankLines", {"", "     "}, "\r\n\r\n"},
        TextCase{"LeadingBlanksDropped", {"   Hello"}, "Hello\r\n"},
        TextCase{"TrailingBacktickJoins", {"Hello `", "World"}, "Hello World\r\n"},
        TextCase{"LoneBacktickPrintsNothing", {"`", "A"}, "A\r\n"},
        TextCase{"DoubleBacktickKept", {"Blink``"}, "Blink\x1b[5m\r\n\x1b[0;36;40m"},
        TextCase{"CommentsHidden", {";note", "   ; indented note"}, ""},
        TextCase{"UnknownCommandShown", {"/FOO"}, "/FOO\r\n"},
        TextCase{"EndWordsSilent", {"/END", "/ENDWHATEVER", "/endsex"}, ""},
        TextCase{
            "LordWordInHostScript", {"/GIVEHORSE", "/HASHORSE"}, "/GIVEHORSE\r\n/HASHORSE\r\n"},
        TextCase{"CommandTooShort", {"/MONEY:"}, "/MONEY:\r\n"},
        TextCase{
            "BinaryBytes", {std::string("A\0B\x01\xff", 5)}, std::string("A\0B\x01\xff\r\n", 7)},
        TextCase{"LongestLine", {std::string(254, 'x')}, std::string(254, 'x') + "\r\n"}),
    [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

// Words that the command table has only for the host dialect raise no error here; they fall
// through to the text path. The header is exactly 21 characters long, the shortest that
// HeaderError accepts.
TEST(Runner, HostOnlyWordInLordScriptIsText) {
  Rig rig;
  rig.session.runner->elevatorMode = false;
  rig.session.runner->scriptDialect = Dialect::kLord;
  rig.Put("TEST.IGM", Script({"/MANIAC", "/GIVEITEM:1"}, "LORD IGM SCRIPT: TEST"));
  ASSERT_TRUE(rig.RunScript());
  EXPECT_EQ(rig.serial.sent, "/MANIAC\r\n/GIVEITEM:1\r\n" + std::string(kCompleted));
}

TEST(Runner, SkipMarkerMetByLongerLine) {
  // The marker is compared at the start only: /ENDVAL1 is met by /ENDVAL12,
  // and the meeting line itself is consumed.
  Rig rig;
  // The marker is in lower case and the line that meets it in upper case, so the match must ignore
  // case. The /GOTO: between them is passed over without running; otherwise its label would
  // replace the marker and "shown" would be lost.
  rig.session.runner->skipMarker = "/endval1";
  ASSERT_TRUE(rig.RunLines({"hidden", "/GOTO:NOWHERE", "/ENDVAL12 consumed", "shown"}));
  EXPECT_EQ(rig.serial.sent, "shown\r\n" + std::string(kCompleted));
  EXPECT_TRUE(rig.session.runner->skipMarker.empty());
}

// |N stands for STRING1, so the jump becomes /GOTO:dest and the line DEST ends it. "skipped |N"
// expands to "skipped dest", which contains the label but does not begin with it, and so stays
// hidden.
TEST(Runner, MacrosExpandedBeforeMatching) {
  Rig rig;
  rig.session.vars->strings[1] = "dest";
  ASSERT_TRUE(rig.RunLines({"/GOTO:|N", "skipped |N", "DEST", "after"}));
  EXPECT_EQ(rig.serial.sent, "after\r\n" + std::string(kCompleted));
}

// A line is a command only if its slash is written in the script itself. A slash that comes out of
// a macro, or that follows one as in |W/HALT, leaves the line as text. The value "/|N" also shows
// that expansion is done once: the |N inside it is sent as it stands.
TEST(Runner, CommandTypedByTheCallerIsShownAsText) {
  // STRING1 holds what the caller answered at /INPUT:.
  for (const char* typed : {"/HALT", "/GOTO:SECRET", "/MONEY:3", "/NEWS:pwned!", "/ENDX", "/|N"}) {
    Rig rig;
    // With a news path set, a /NEWS: line that did run would leave a file behind, which the last
    // check would find.
    rig.session.host.newsFilePath = "C:\\DATA\\NEWS.TXT";
    rig.session.vars->strings[1] = typed;
    ASSERT_TRUE(rig.RunLines({"|N", "   |n", "|W/HALT", "SECRET", "after"}));
    const std::string shown = std::string(typed) + "\r\n";
    EXPECT_EQ(rig.serial.sent,
              shown + shown + "/HALT\r\nSECRET\r\nafter\r\n" + std::string(kCompleted))
        << typed;
    EXPECT_FALSE(rig.files.Exists("C:\\DATA\\NEWS.TXT")) << typed;
  }
}

// VAL1 is 0, so the test fails and the marker becomes /ENDVAL1. The |N line expands to that very
// text but must not end the block, or a caller's answer could decide which lines run; only the
// /ENDVAL1 written in the script does.
TEST(Runner, SlashFromAMacroEndsNoSkip) {
  Rig rig;
  rig.session.vars->strings[1] = "/ENDVAL1";
  ASSERT_TRUE(rig.RunLines({"/IFVAL1>5", "|N", "hidden", "/ENDVAL1", "shown"}));
  EXPECT_EQ(rig.serial.sent, "shown\r\n" + std::string(kCompleted));
}

// Whole scripts that end in a script error report, seen on the screen.
struct ErrorCase {
  const char* name;
  std::optional<std::string> file;  // nothing: no such file
  Dialect dialect;
  ScriptError code;
  std::string location;  // the "Script file:" line as the screen shows it
};

class RunnerErrors : public testing::TestWithParam<ErrorCase> {};

// The screen must hold the error's own lines and the location, and the caller must not have
// received the completion text, which shows that the session ended through the report.
TEST_P(RunnerErrors, Reported) {
  const ErrorCase& c = GetParam();
  Rig rig;
  rig.session.runner->elevatorMode = false;
  rig.session.runner->scriptDialect = c.dialect;
  if (c.file) rig.Put("TEST.IGM", *c.file);
  // Answers the report's wait for Enter; it is queued now because RunScript returns only after the
  // session's end.
  rig.keyboard.Type("\r");
  ASSERT_TRUE(rig.RunScript());
  const std::string screen = rig.ScreenText();
  for (std::string_view line : ScriptErrorLines(c.code)) {
    EXPECT_NE(screen.find(Plain(line)), std::string::npos) << Plain(line);
  }
  EXPECT_NE(screen.find(c.location), std::string::npos) << screen;
  EXPECT_EQ(rig.serial.sent.find("Script completed"), std::string::npos);
}

std::string WithTab() { return Script({"/GOTO:LATER", "skip\there", "LATER"}); }

// Used to build a line of 60 two-character macros: 120 characters as written, well within 254, so
// only the expanded text can break the limit.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RunnerErrors,
    testing::Values(ErrorCase{"Missing", std::nullopt, Dialect::kHost, ScriptError::kScriptMissing,
                              "Approximate Line #-1"},
                    ErrorCase{"EmptyFile", "", Dialect::kHost, ScriptError::kBadHostScript,
                              "Approximate Line #-1"},
                    ErrorCase{"CtrlZFirst", "\x1aZORVANE IGM SCRIPT: TEST\r\nx\r\n", Dialect::kHost,
                              ScriptError::kBadHostScript, "#-1"},
                    ErrorCase{"HeaderOnlyHost", "ZORVANE IGM SCRIPT: TEST\r\n", Dialect::kHost,
                              ScriptError::kBadHostScript, "#-1"},
                    ErrorCase{"HeaderOnlyLord", "LORD IGM SCRIPT: TEST\r\n", Dialect::kLord,
                              ScriptError::kBadHostScript, "#-1"},
                    ErrorCase{"NoBlankAfterColon", Script({"x"}, "ZORVANE IGM SCRIPT:ABCD"),
                              Dialect::kHost, ScriptError::kBadHostScript, "#-1"},
                    ErrorCase{"HostHeaderInLordDialect", Script({"x"}), Dialect::kLord,
                              ScriptError::kBadLordScript, "#-1"},
                    ErrorCase{"LordShortNameOfThree", Script({"x"}, "LORD IGM SCRIPT: ABC"),
                              Dialect::kLord, ScriptError::kBadLordScript, "#-1"},
                    ErrorCase{"LineTooLong", Script({"fine", std::string(300, 'y')}),
                              Dialect::kHost, ScriptError::kLineTooLong,
                              "TEST.IGM -- Approximate Line #3"},
                    ErrorCase{"LongOnlyThroughMacros", Script({Repeat("|1", 60)}), Dialect::kHost,
                              ScriptError::kLineTooLong, "Line #2"},
                    ErrorCase{"TabInLine", Script({"a\tb"}), Dialect::kHost,
                              ScriptError::kTabInLine, "Line #2"},
                    ErrorCase{"TabInSkippedBlock", WithTab(), Dialect::kHost,
                              ScriptError::kTabInLine, "Line #3"}),
    [](const testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.name); });

// The line is 8 << 20 characters, about 8.4 million. The report repeats the offending line, so the
// output stays below twice kLineKeep only if the reader cuts what it stores.
TEST(Runner, ALineTooLongIsCountedNotKept) {
  Rig rig;
  rig.session.runner->elevatorMode = false;
  rig.Put("TEST.IGM", Script({std::string(8 << 20, 'y'), "never reached"}));
  rig.keyboard.Type("\r");
  ASSERT_TRUE(rig.RunScript());
  // The report shows what was kept of the line, not megabytes of it.
  EXPECT_NE(rig.serial.sent.find("LINE LENGTH EXCEEDS 254"), std::string::npos);
  EXPECT_LT(rig.serial.sent.size(), 2 * platform::kLineKeep);
  EXPECT_EQ(rig.serial.sent.find("never reached"), std::string::npos);
}

// The prefix is matched without regard to case, and the Lord headers here have exactly the
// required 21 characters.
TEST(Runner, ValidHeaders) {
  struct Case {
    const char* header;
    Dialect dialect;
  };
  for (const Case& c : {Case{"zorvane igm script: abcd", Dialect::kHost},
                        Case{"LORD IGM SCRIPT: ABCD", Dialect::kLord},
                        Case{"lord igm script: abcd", Dialect::kLord}}) {
    Rig rig;
    rig.session.runner->elevatorMode = false;
    rig.session.runner->scriptDialect = c.dialect;
    rig.Put("TEST.IGM", Script({"ok"}, c.header));
    ASSERT_TRUE(rig.RunScript());
    EXPECT_EQ(rig.serial.sent, "ok\r\n" + std::string(kCompleted)) << c.header;
  }
}

// elevatorMode keeps its default, so the header check is shown to cover the elevator script as
// well as an IGM.
TEST(Runner, BadElevatorHeaderReportsLineMinusOne) {
  Rig rig;
  rig.Put("igmlist.txt", Script({"Floors"}, "ELEVATOR"));
  rig.keyboard.Type("\r");
  ASSERT_TRUE(rig.RunScript("igmlist.txt"));
  EXPECT_NE(rig.ScreenText().find("Script file: igmlist.txt -- Approximate Line #-1"),
            std::string::npos);
}

// Not even the completion text may go out once the carrier is gone, yet the session still has to
// end in the normal way.
TEST(Runner, CarrierLossEndsBeforeTheNextLine) {
  Rig rig;
  rig.serial.DropCarrier();
  ASSERT_TRUE(rig.RunLines({"never shown"}));
  EXPECT_EQ(rig.ScreenText().find("never shown"), std::string::npos);
  EXPECT_TRUE(rig.serial.sent.empty());
}

TEST(Runner, LongestScriptEndsAndOneMoreLineFaults) {
  // 32,766 lines in all is the most the 16-bit LineCounter counts.
  for (int lines : {32766, 32767}) {
    Rig rig;
    rig.session.runner->elevatorMode = false;
    std::string text = std::string(support::kTestHeader) + "\r\n";
    for (int i = 2; i <= lines; ++i) text += ";\r\n";
    rig.Put("TEST.IGM", text);
    if (lines == 32766) {
      ASSERT_TRUE(rig.RunScript());
      EXPECT_EQ(rig.serial.sent, std::string(kCompleted));
    } else {
      EXPECT_THROW(rig.RunScript(), Fault);
    }
  }
}

TEST(GoToLine, PositionsTheNextRead) {
  struct Case {
    int32_t target;
    int16_t lineCounter;
    std::string next;  // "" when at the end
  };
  for (const Case& c : {Case{-1, 2, "L2"}, Case{2, 2, "L2"}, Case{4, 4, "L4"}, Case{99, 6, ""}}) {
    Rig rig;
    rig.Put("TEST.IGM", Script({"L2", "L3", "L4", "L5"}));
    rig.session.runner->currentScript = "TEST.IGM";
    GoToLine(rig.session, c.target);
    EXPECT_EQ(rig.session.runner->lineCounter, c.lineCounter) << c.target;
    EXPECT_EQ(rig.session.runner->openScript->ReadLine(), c.next) << c.target;
  }
}

// A script far longer than a read block, so that reading it again shows.
std::string LongScript(int lines) {
  std::string text = std::string(support::kTestHeader) + "\r\n";
  for (int n = 2; n <= lines; ++n) text += "line " + std::to_string(n) + " of the long script\r\n";
  return text;
}

TEST(GoToLine, AJumpBackReadsNothingWhileTheScriptIsUnchanged) {
  Rig rig;
  rig.Put("LONG.IGM", LongScript(20000));
  rig.session.runner->currentScript = "LONG.IGM";
  InitFile(rig.session, "LONG.IGM");
  RunnerState& runner = *rig.session.runner;
  // Fills lineStarts up to this line, which lets the jumps below seek to places already known.
  GoToLine(rig.session, 19990);  // read through once, to near the end
  EXPECT_EQ(runner.openScript->ReadLine(), "line 19990 of the long script");

  for (int32_t target : {3, 12000, 2}) {
    const uint64_t before = rig.files.bytesRead;
    GoToLine(rig.session, target);
    EXPECT_EQ(rig.files.bytesRead, before) << target;
    EXPECT_EQ(runner.lineCounter, target) << target;
    // The next read takes one block at the line, not the file up to it.
    EXPECT_EQ(runner.openScript->ReadLine(),
              "line " + std::to_string(target) + " of the long script");
    EXPECT_LE(rig.files.bytesRead - before, platform::kReadBlock) << target;
  }

  // Changed (here: the same bytes written again): read from the top, as a reopen does.
  rig.Put("LONG.IGM", LongScript(20000));
  const uint64_t before = rig.files.bytesRead;
  GoToLine(rig.session, 12000);
  EXPECT_GE(rig.files.bytesRead - before, 11000u * 30);
  EXPECT_EQ(runner.openScript->ReadLine(), "line 12000 of the long script");
  // A changed text is what the reopen reads.
  rig.Put("LONG.IGM", Script({"new 2", "new 3"}));
  GoToLine(rig.session, 3);
  EXPECT_EQ(runner.openScript->ReadLine(), "new 3");
}

// The script is already open this time, and the results must equal those of a fresh open. The
// order matters: forward to 4, past the end, then back to 3 and to the first line after the
// header.
TEST(GoToLine, PastTheLinesReadItReadsOnAsTheReopenWould) {
  Rig rig;
  rig.Put("TEST.IGM", Script({"L2", "L3", "L4", "L5"}));
  rig.session.runner->currentScript = "TEST.IGM";
  InitFile(rig.session, "TEST.IGM");
  for (const auto& [target, counter, next] : {std::tuple{4, 4, "L4"}, std::tuple{99, 6, ""},
                                              std::tuple{3, 3, "L3"}, std::tuple{-1, 2, "L2"}}) {
    GoToLine(rig.session, target);
    EXPECT_EQ(rig.session.runner->lineCounter, counter) << target;
    EXPECT_EQ(rig.session.runner->openScript->ReadLine(), next) << target;
  }
}

// A jump has no script error for a file that is gone; the failure leaves GoToLine as an exception.
TEST(GoToLine, ReopenFailureIsAFault) {
  Rig rig;
  rig.session.runner->currentScript = "GONE.IGM";
  EXPECT_THROW(GoToLine(rig.session, 2), Fault);
}

// The content "x" is no valid header, so the answer depends on opening alone. The file is found
// although its name is asked for in another case.
TEST(CanOpenFile, AnswersWithoutReporting) {
  Rig rig;
  rig.Put("THERE.IGM", "x");
  EXPECT_TRUE(CanOpenFile(rig.session, std::string(support::kHome) + "there.igm"));
  EXPECT_FALSE(CanOpenFile(rig.session, std::string(support::kHome) + "GONE.IGM"));
  EXPECT_TRUE(rig.serial.sent.empty());
}

}  // namespace
}  // namespace quarn::script
