#include "checker/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/scriptcheck.h"

namespace quarn::checker {
namespace {

// The lines (after the header, so the first is line 2) of each finding the
// whole checker gives the script, and the findings' text for a failure.
std::vector<int> FindingLines(const std::vector<std::string>& lines, script::Dialect dialect,
                              std::string& text) {
  Findings findings;
  // The lookup answers yes to every name, so no finding can come from a script file that is not
  // there.
  CheckScriptLines(
      "T.IGM", lines, dialect, [](const std::string&) { return true; }, findings);
  std::vector<int> at;
  // Severity is left out of the result: an error and a warning on one line both give just that
  // line's number, and the text tells them apart.
  for (const Finding& f : findings.all()) {
    at.push_back(f.line);
    text += FormatFinding(f) + "\n";
  }
  return at;
}

// Each case: a script and the lines warned of (a second award that one path
// through it meets); every other finding would show here too.
TEST(SecondAwards, OnePathMeetsTwo) {
  constexpr auto kHost = script::Dialect::kHost;
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> warned;
    script::Dialect dialect = kHost;
  } cases[] = {
      {"TextBetweenChangesNothing", {"/MONEY:1", "Some text", "/EXPER:1"}, {4}},
      {"HealingCountsWithoutAsking", {"/HEALHITS", "/GIVEITEM:3"}, {3}},
      {"AnAwardThenHealing", {"/GIVEITEM:3", "/HEALHITS"}, {}},
      {"RemoveItemAfterAnAward", {"/MONEY:1", "/REMOVEITEM:3"}, {3}},
      {"RemoveItemBeforeAnAward", {"/REMOVEITEM:3", "/MONEY:1"}, {}},
      {"ALoopBody", {"/LABEL", "/MONEY:1", "/LOOP"}, {3}},
      {"TheMenuShownAgain", {"/LABEL", "/MONEY:1", "/CHOICE:1", "/1CHOICE"}, {3}},
      {"ASubroutineCalledTwice",
       {"/GOSUB:SUB", "/GOSUB:SUB", "/HALT", "SUB", "/MONEY:1", "/RETURN"},
       {6}},
      {"ASectionRunsIntoTheNext",
       {"/LABEL", "/CHOICE:2", "/1CHOICE", "/MONEY:1", "/2CHOICE", "/EXPER:1"},
       {7}},
      {"EachSectionLeaves",
       {"/LABEL", "/CHOICE:2", "/1CHOICE", "/MONEY:1", "/GOTO:DONE", "/2CHOICE", "/EXPER:1",
        "DONE"},
       {}},
      {"EachRandomPickEnds",
       {"/RANDOM:2", "/1RANDOM", "/MONEY:1", "/HALT", "/2RANDOM", "/EXPER:1"},
       {}},
      {"ALoopLeftBeforeItComesRound",
       {"/LABEL", "/CHOICE:2", "/1CHOICE", "/MONEY:1", "/HALT", "/2CHOICE", "/LOOP"},
       {}},
      {"AConditionAndItsElse",
       {"/ADULT", "/MONEY:1", "/GOTO:OUT", "/ENDADULT", "/EXPER:1", "OUT"},
       {}},
      {"TwoConditionsThatMayBothHold",
       {"/MALE", "/MONEY:1", "/ENDSEX", "/ADULT", "/EXPER:1", "/ENDADULT"},
       {6}},
      {"MaleOrFemale", {"/MALE", "/MONEY:1", "/ENDSEX", "/FEMALE", "/EXPER:1", "/ENDSEX"}, {}},
      {"OneClass",
       {"/KNIGHT", "/MONEY:1", "/ENDCLASS", "/THIEF", "/EXPER:1", "/ENDCLASS"},
       {},
       script::Dialect::kLord},
      {"LevelsApart",
       {"/LEVEL:5", "/MONEY:1", "/ENDLEVEL", "/LEVEL:-4", "/EXPER:1", "/ENDLEVEL"},
       {}},
      {"LevelsThatMeet",
       {"/LEVEL:5", "/MONEY:1", "/ENDLEVEL", "/LEVEL:-5", "/EXPER:1", "/ENDLEVEL"},
       {6}},
      {"AVariableAgainstTwoNumbers",
       {"/IFVAL1=1", "/MONEY:1", "/ENDVAL1", "/IFVAL1>=2", "/EXPER:1", "/ENDVAL1"},
       {}},
      {"AVariableChangedBetween",
       {"/IFVAL1=1", "/MONEY:1", "/VAL1=2", "/ENDVAL1", "/IFVAL1=2", "/EXPER:1", "/ENDVAL1"},
       {7}},
      {"TwoVariables",
       {"/IFVAL1=1", "/MONEY:1", "/ENDVAL1", "/IFVAL2=2", "/EXPER:1", "/ENDVAL2"},
       {6}},
      {"ALabelJumpedOver", {"/GOTO:X", "/LABEL", "X", "/CHOICE:1", "/1CHOICE"}, {5}},
      {"AReturnBeforeTheCall", {"/GOTO:X", "/GOSUB:X", "X", "/RETURN"}, {5}},
      {"TheAwardRuleComesBeforeTheSize", {"/MONEY:1", "/EXPER:9", "/FIGHTS:1"}, {3, 3}},
      {"ABadSizeEndsThePath", {"/EXPER:9", "/MONEY:1"}, {2}},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(FindingLines(c.lines, c.dialect, text), c.warned) << c.name << "\n" << text;
  }
}

TEST(SecondAwards, TheWarningNamesTheFirstAward) {
  const std::vector<Line> lines = {{2, "/MONEY:1", "/MONEY:1"},
                                   {3, "/LABEL", "/LABEL"},
                                   {4, "/EXPER:1", "/EXPER:1"},
                                   {5, "/LOOP", "/LOOP"}};
  const std::vector<Finding> found = FollowPaths("T.IGM", lines, script::Dialect::kHost);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(FormatFinding(found[0]),
            "T.IGM:4: warning: an award on one path after the award of line 2: a run gives only "
            "one award, and this line is then script error 1");
}

}  // namespace
}  // namespace quarn::checker
