// Whole scripts through the runner's command table: what the caller receives
// when the command families work together with the runner's skip marker,
// jumps and macros.
#include "script/commandtable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "script/news.h"
#include "script/state.h"
#include "support/familykit.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using familykit::Reported;
using support::kCompleted;
using support::Rig;
using support::Script;

// Opens the test scripts of the LORD dialect; ScriptText puts it in front of a case's lines as the
// script's first line.
constexpr const char* kLordHeader = "LORD IGM SCRIPT: TEST";

// One script and what the caller should receive. ExpectSent calls setup on the fresh session
// before the script runs, so a row can give the caller a level or a mood. It is a plain function
// pointer, so its lambdas can capture nothing. The lord flag picks both the dialect and the header
// line.
struct ScriptCase {
  const char* name;
  std::vector<std::string> lines;
  std::string sent;  // before the end of the script
  void (*setup)(DoorSession&) = nullptr;
  bool lord = false;
};

std::string ScriptText(const std::vector<std::string>& lines, const char* header) {
  std::string text = std::string(header) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Runs TEST.IGM as an IGM's script; true when the session ended.
bool RunScriptLines(Rig& rig, const std::vector<std::string>& lines, bool lord = false) {
  // Puts the runner by hand into the state that ChooseFloor would leave, so that the script runs
  // without passing through the floor menu.
  rig.session.runner->elevatorMode = false;
  rig.session.runner->scriptDialect = lord ? Dialect::kLord : Dialect::kHost;
  rig.Put("TEST.IGM", ScriptText(lines, lord ? kLordHeader : support::kTestHeader));
  return rig.RunScript();
}

// Each case gets its own Rig, so items, variables and awards of one row cannot leak into the next.
// A failed ASSERT leaves only this helper, and the caller's loop goes on with the following row.
void ExpectSent(const ScriptCase& c) {
  SCOPED_TRACE(c.name);
  Rig rig;
  if (c.setup != nullptr) c.setup(rig.session);
  ASSERT_TRUE(RunScriptLines(rig, c.lines, c.lord));
  // The whole output is compared, so a command that should stay silent also fails the case when it
  // sends a stray line break.
  EXPECT_EQ(rig.serial.sent, c.sent + std::string(kCompleted));
}

// A condition that fails hides the lines up to its end word. A positive number asks for at least
// that many and a negative one for at most: at level 3, /LEVEL:3 and /LEVEL:-3 show their blocks,
// while /LEVEL:4 and /LEVEL:-2 hide theirs. /HASGEMS:-1 likewise holds with one gem left. Sex
// blocks do not nest, so the first /ENDSEX ends the skip even when two /MALE lines came before it.
TEST(FamilyScripts, ConditionsAndAwards) {
  const ScriptCase cases[] = {
      {"OnlyTheFemaleBlock",
       {"/MALE", "A", "/ENDSEX", "/FEMALE", "B", "/ENDSEX"},
       "B\r\n",
       [](DoorSession& s) { s.player.sexLetter = "F"; }},
      {"SexBlocksDoNotNest",
       {"/MALE", "/MALE", "A", "/ENDSEX", "B", "/ENDSEX"},
       "B\r\n",
       [](DoorSession& s) { s.player.sexLetter = "F"; }},
      {"ItemGivenEarlierInTheRun",
       {"/GIVEITEM:3", "/HASITEM:3", "held", "/ENDITEM", "/HASITEM:4", "not held", "/ENDITEM"},
       "held\r\n"},
      {"LevelThresholds",
       {"/LEVEL:3", "three up", "/ENDLEVEL", "/LEVEL:4", "four up", "/ENDLEVEL", "/LEVEL:-2",
        "two down", "/ENDLEVEL", "/level:-3", "three down", "/endlevel"},
       "three up\r\nthree down\r\n",
       [](DoorSession& s) { s.player.level = 3; }},
      {"MoodBlocks",
       {"/DEPRESS", "sad", "/ENDCLASS", "/MANIAC", "wild", "/ENDCLASS", "/ADULT", "grown",
        "/ENDADULT"},
       "sad\r\ngrown\r\n",
       [](DoorSession& s) { s.moodLetter = 'D'; }},
      {"FightsLeft",
       {"/HASFIGHTS:3", "three", "/ENDFIGHTS", "/REMOVEFIGHT", "/HASFIGHTS:1", "|K left",
        "/ENDFIGHTS"},
       "1 left\r\n",
       [](DoorSession& s) { s.player.fights.Set(2); }},
      {"LordGemsAndHorse",
       {"/GIVEGEMS:2", "/HASGEMS:2", "gems |X", "/ENDGEMS", "/REMOVEGEM", "/HASGEMS:2", "still",
        "/ENDGEMS", "/HASGEMS:-1", "at most one: |X", "/ENDGEMS", "/HASHORSE", "horse",
        "/ENDHORSE"},
       "gems 2\r\nat most one: 1\r\n",
       nullptr,
       true},
      {"LordHorseGiven",
       {"/GIVEHORSE", "/HASHORSE", "horse", "/ENDHORSE"},
       "horse\r\n",
       nullptr,
       true},
  };
  for (const ScriptCase& c : cases) ExpectSent(c);
}

// Values are rounded when shown or compared: 5 plus 2.5 is 7.5, which equals 8 and is not above
// it. Macros are expanded before a command is read, so /VAL2=|! receives -12 and doubling it gives
// -24. In the nesting case the variable is still 0, so the outer test fails and the skip swallows
// the inner test too. It stops at the first /ENDVAL1, which lets y through.
TEST(FamilyScripts, Variables) {
  const ScriptCase cases[] = {
      {"ArithmeticAndBlocks",
       {"/VAL1=5", "/VAL1+2.5", "/IFVAL1=8", "eight", "/ENDVAL1", "/IFVAL1>8", "more", "/ENDVAL1",
        "|!"},
       "eight\r\n8\r\n"},
      {"BlocksOnOneVariableDoNotNest",
       {"/IFVAL1=1", "/IFVAL1=0", "x", "/ENDVAL1", "y", "/ENDVAL1", "z"},
       "y\r\nz\r\n"},
      {"MacroInTheOperand", {"/VAL1=-12", "/VAL2=|!", "/VAL2*2", "|@"}, "-24\r\n"},
      {"ShortIfValStartsNoBlock", {"/IFVAL1=", "shown"}, "shown\r\n"},
      {"ShortRandIsText", {"/RAND:", "/RAND:1", "|!"}, "/RAND:\r\n1\r\n"},
      {"ConvertAfterInputLikeText",
       {"/STRING2=41 apples", "/VAL3=CONVERT2", "/VAL3+1", "|#"},
       "42\r\n"},
  };
  for (const ScriptCase& c : cases) ExpectSent(c);
}

// A line that only resembles a command goes to the caller as text and changes nothing, as the
// empty |N after those lines shows. An end word need only begin the line, so /ENDSTRING2X ends the
// skip. /MID3,4 counts from 1: four characters of ABCDEFGH starting at the third are CDEF.
TEST(FamilyScripts, Strings) {
  const ScriptCase cases[] = {
      {"MixedAndOddCase",
       {"/STRING1=hELLO wORLD", "/MCASE1", "|N", "/OCASE1", "|N"},
       "Hello World\r\nHeLLo WoRLD\r\n"},
      {"NotCommandsShownAsText",
       {"/STRING7=x", "/STRING1 =x", "/MID3", "/UCASE", "|N!"},
       "/STRING7=x\r\n/STRING1 =x\r\n/MID3\r\n/UCASE\r\n!\r\n"},
      {"FailedTestSkipsToItsEndWord",
       {"/STRING2=abc", "/SAMEAS2=abd", "hidden", "/ENDSTRING2X", "after"},
       "after\r\n"},
      {"CutCopyAndInside",
       {"/STRING1=ABCDEFGH", "/MID3,4", "|N", "/COPY1TO2", "/INSIDE2=DE", "|O has DE",
        "/ENDINSIDE2"},
       "CDEF\r\nCDEF has DE\r\n"},
  };
  for (const ScriptCase& c : cases) ExpectSent(c);
}

// /RANDOM:0 leaves 1 as the number drawn, so the outcome is fixed. The section is found by its
// number and not its position: /2RANDOM stands first and is passed over.
TEST(FamilyScripts, RandomAndWait) {
  Rig rig;
  ASSERT_TRUE(RunScriptLines(
      rig, {"before", "/RANDOM:0", "/2RANDOM", "two", "/1RANDOM", "one", "/WAIT:5", "after"}));
  EXPECT_EQ(rig.serial.sent, "before\r\none\r\nafter\r\n" + std::string(kCompleted));
  // The wait leaves no trace in the output, so it is read from the rig's clock.
  EXPECT_DOUBLE_EQ(rig.clock.waited, 5.0);
}

// Nothing closes a section. After the chosen one the script runs on, and the heads of later
// sections are shown as plain text, which is why choosing 2 also shows /3CHOICE and three. A
// question mark goes back to /LABEL and shows the menu again, and an empty answer leaves nothing
// on the screen.
TEST(FamilyScripts, ChoiceJumpsToTheChosenSection) {
  const std::vector<std::string> menu = {"/LABEL",   "Menu", "/CHOICE:3", "/1CHOICE", "one",
                                         "/2CHOICE", "two",  "/3CHOICE",  "three"};
  const struct {
    const char* keys;
    std::vector<std::string> screen;
  } cases[] = {
      {"2\r", {"Menu", "(123?): 2", "two", "/3CHOICE", "three"}},
      {"?\r1\r",
       {"Menu", "(123?): ?", "Menu", "(123?): 1", "one", "/2CHOICE", "two", "/3CHOICE", "three"}},
      {"\r3\r", {"Menu", "(123?): 3", "three"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.keyboard.Type(c.keys);
    ASSERT_TRUE(RunScriptLines(rig, menu));
    std::vector<std::string> screen = c.screen;
    screen.insert(screen.end(), {"", "--- Script completed."});
    EXPECT_EQ(rig.ScreenLines(), screen) << c.keys;
  }
}

// Unlike /CHOICE, an empty answer here leaves its prompt on the screen and asks on a new line. The
// answer lands in string 1, the one |N shows.
TEST(FamilyScripts, InputAsksAgainAndShowsTheMenuOnQuestionMark) {
  Rig rig;
  rig.keyboard.Type("\r?\rBob\r");
  ASSERT_TRUE(RunScriptLines(rig, {"/LABEL", "Who?", "/INPUT:Your name?", "Hi |N"}));
  const std::vector<std::string> screen = {"Who?", "(Your name?):",        "(Your name?): ?",
                                           "Who?", "(Your name?): Bob",    "Hi Bob",
                                           "",     "--- Script completed."};
  EXPECT_EQ(rig.ScreenLines(), screen);
  EXPECT_EQ(rig.session.vars->strings[1], "Bob");
}

// Variables outlive a load, so the count carries the loop: the first pass comes back with 1, which
// is below 2, and loops. The second comes back with 2, skips the block that holds /LOOP and
// reaches done. The file is found although its name is given in lower case.
TEST(FamilyScripts, LoadReturnsToTheLineAfterIt) {
  Rig rig;
  rig.Put("OTHER.IGM", Script({"in other", "/UNLOAD", "never"}));
  // The /LOOP after the return goes back to the caller's own /LABEL.
  ASSERT_TRUE(RunScriptLines(rig, {"/LABEL", "/VAL1+1", "pass |!", "/LOAD:other.igm", "back |!",
                                   "/IFVAL1<2", "/LOOP", "/ENDVAL1", "done"}));
  EXPECT_EQ(rig.serial.sent,
            "pass 1\r\nin other\r\nback 1\r\npass 2\r\nin other\r\nback 2\r\ndone\r\n" +
                std::string(kCompleted));
}

// Only /UNLOAD leads back to the loading script. Running off the end of a loaded script completes
// the visit, so the line after /LOAD is not reached.
TEST(FamilyScripts, LoadedScriptEndsTheVisitAtItsEnd) {
  Rig rig;
  rig.Put("OTHER.IGM", Script({"only line"}));
  ASSERT_TRUE(RunScriptLines(rig, {"/LOAD:OTHER.IGM", "never"}));
  EXPECT_EQ(rig.serial.sent, "only line\r\n" + std::string(kCompleted));
}

// A label belongs to the script that set it: the caller's /LABEL does not serve a /CHOICE in the
// loaded file. The report must name the loaded file and the line within it.
TEST(FamilyScripts, LoadedScriptHasNoLabelYet) {
  Rig rig;
  rig.keyboard.Type("\r");
  rig.Put("OTHER.IGM", Script({"/CHOICE:2"}));
  ASSERT_TRUE(RunScriptLines(rig, {"/LABEL", "/LOAD:OTHER.IGM"}));
  EXPECT_TRUE(Reported(rig, ScriptError::kChoiceBeforeLabel));
  EXPECT_NE(rig.serial.sent.find("Script file: OTHER.IGM -- Approximate Line #2"),
            std::string::npos);
}

// The limit of one award spans the scripts of a visit. /MONEY in the first script uses it up, so
// /EXPER is refused although it is the loaded script's first award.
TEST(FamilyScripts, SecondAwardRefusedInALoadedScript) {
  Rig rig;
  rig.keyboard.Type("\r");
  rig.Put("OTHER.IGM", Script({"loaded", "/EXPER:1", "never"}));
  ASSERT_TRUE(RunScriptLines(rig, {"/MONEY:1", "/LOAD:OTHER.IGM"}));
  EXPECT_TRUE(Reported(rig, ScriptError::kSecondAward));
  EXPECT_NE(rig.serial.sent.find("Offending Statement: /EXPER:1"), std::string::npos);
  EXPECT_EQ(rig.serial.sent.find("never"), std::string::npos);
}

// Each line carries an argument its command refuses, and the error must be the one for that
// command. A negative number turns /LEVEL and /HASGEMS round, but /HASITEM rejects it.
TEST(FamilyScripts, HostDataErrorsAreReported) {
  const struct {
    const char* line;
    ScriptError code;
  } cases[] = {
      {"/LEVEL:0", ScriptError::kBadLevel},       {"/LEVEL:13", ScriptError::kBadLevel},
      {"/GIVEITEM:19", ScriptError::kBadItem},    {"/MONEY:12", ScriptError::kBadAwardSize},
      {"/FIGHTS:4", ScriptError::kBadFightsSize}, {"/HASITEM:-1", ScriptError::kBadItem}};
  for (const auto& c : cases) {
    Rig rig;
    rig.keyboard.Type("\r");
    ASSERT_TRUE(RunScriptLines(rig, {c.line, "never"})) << c.line;
    EXPECT_TRUE(Reported(rig, c.code)) << c.line;
    EXPECT_EQ(rig.serial.sent.find("never"), std::string::npos) << c.line;
  }
}

// The sense is the reverse of the other conditions: the block shows when the number is beyond the
// engine's own, as 17 is, and is skipped when it is not, as with 16.
TEST(FamilyScripts, NeedsShowsLinesOnlyForANewerEngine) {
  const ScriptCase c = {"Needs",
                        {"/NEEDS:17", "new", "/ENDNEED", "/NEEDS:16", "old", "/ENDNEED", "end"},
                        "new\r\nend\r\n"};
  ExpectSent(c);
}

// The name is filled in first, then the text is upper-cased and loses its last character, here the
// exclamation mark. /NEWS: without text is shown to the caller and writes nothing. /NOTIFY sends
// nothing.
TEST(FamilyScripts, NewsUpperCasedWithoutItsLastCharacter) {
  Rig rig;
  rig.session.host.newsFilePath = "C:\\DATA\\NEWS.TXT";
  ASSERT_TRUE(RunScriptLines(rig, {"/STRING1=Bob", "/NEWS:`2|N slew the dragon!",
                                   "/NEWS:", "/NEWSLINE", "/NOTIFY someone"}));
  EXPECT_EQ(rig.files.Get("C:\\DATA\\NEWS.TXT"), "`2BOB SLEW THE DRAGON\r\n" + NewsSeparator());
  EXPECT_EQ(rig.serial.sent, "/NEWS:\r\n" + std::string(kCompleted));
}

// A whole visit: the floor menu picks the test IGM, whose script is given here.
struct IgmVisit : support::Rig {
  // Writes the script before RunVisit starts and queues the menu answer that picks floor 1, so the
  // visit takes the same path as a real caller's.
  explicit IgmVisit(const std::vector<std::string>& lines) : Rig(support::kOnDisk) {
    folder->Write("home/TESTIGM1.IGM", ScriptText(lines, "ZORVANE IGM SCRIPT: TEST"));
    keyboard.Type("1\r");
  }
};

TEST(FamilyVisits, AwardReachesThePlayerFile) {
  IgmVisit visit({"/MONEY:2", "gained |C, now |F"});
  ASSERT_TRUE(visit.RunVisit().sessionEnded);
  // Table 10 holds 10003 for the caller's level 3; the caller had 1000.
  const std::string screen = visit.ScreenText();
  const size_t at = screen.find("gained ");
  ASSERT_NE(at, std::string::npos) << screen;
  int gained = 0, now = 0;
  // Both numbers must be read; otherwise the checks below would pass or fail on the zeros they
  // start with.
  ASSERT_EQ(std::sscanf(screen.c_str() + at, "gained %d, now %d", &gained, &now), 2);
  // The gain is drawn at random, so only its range is fixed: from the table value up to, but not
  // including, twice that value.
  EXPECT_GE(gained, 10003);
  EXPECT_LT(gained, 20006);
  EXPECT_EQ(now, 1000 + gained);
  // The session end may add its reward on top, never less.
  const std::string record = visit.folder->CallerRecord();
  EXPECT_GE(std::stoi(record.substr(hostdata::kMoney.offset, hostdata::kMoney.width)), now);
}

// Ctrl-Z marks the end of text for DOS-style readers, so news added behind it would go unseen. The
// mark must be gone once the new lines are appended.
TEST(FamilyVisits, NewsAfterATrailingCtrlZReachesItsReaders) {
  IgmVisit visit({"/NEWS:Hello.", "/NEWSLINE"});
  visit.folder->Write("data/NEWS.TXT", "The news of the realm\r\n\x1a");
  ASSERT_TRUE(visit.RunVisit().sessionEnded);
  EXPECT_EQ(visit.folder->Read("data/NEWS.TXT"),
            "The news of the realm\r\nHELLO\r\n" + NewsSeparator());
}

// These faults have no script error of their own and end in the general report. A single reaches
// about 3.4E38, so 1E39 and 9E99 fail as operands, even where the result would be harmless: 1
// divided by 1E39 is nearly 0, and 0 is plainly less than 1E39. 99999 lies beyond the 16-bit limit
// of 32767.
TEST(FamilyVisits, FaultsEndTheVisitThroughTheGeneralReport) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool failNews = false;
  } cases[] = {
      {"DivisionByZero", {"/VAL1=1", "/VAL1/0", "never"}},
      {"Overflow", {"/VAL1=99999", "/VAL1*99999", "/VAL1*99999", "never"}},
      {"OperandBeyondSingle", {"/VAL1=1", "/VAL1/1E39", "never"}},
      {"ComparedBeyondSingle", {"/IFVAL1<1E39", "never", "/ENDVAL1"}},
      {"ConvertBeyondSingle", {"/STRING1=9E99", "/VAL1/CONVERT1", "never"}},
      {"NeedsOutsideSixteenBits", {"/NEEDS:99999", "never"}},
      {"NewsFileNotWritable", {"/NEWS:Hello.", "never"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IgmVisit visit(c.lines);
    if (c.failNews) visit.folder->files.FailWrites("NEWS.TXT");
    ASSERT_TRUE(visit.RunVisit().sessionEnded);
    const std::string screen = visit.ScreenText();
    EXPECT_NE(screen.find("Error Encountered:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Possible: Finished Init of In$"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("never"), std::string::npos) << screen;
    EXPECT_EQ(visit.folder->CallerRecord()[48], ' ');  // saved with the marker cleared
  }
}

}  // namespace
}  // namespace quarn::script
