/*
 * Tests the script checker at two levels. Lines alone go through Check, which hands them straight
 * to CheckScriptLines and turns the findings into short texts. Whole files go through Folder,
 * where a Checker reads scripts and control files put into an in-memory store, follows the names
 * in them and reports formatted findings. Most expectations pin the exact number of findings and
 * their order as well as their words, so a new message or a different order of visiting files
 * shows up here.
 */
#include "checker/checker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "checker/scriptcheck.h"
#include "script/runner.h"
#include "support/fakes.h"

namespace quarn::checker {
namespace {

// "LINE: error: message" per finding of the lines after a header.
std::vector<std::string> Check(const std::vector<std::string>& lines,
                               script::Dialect dialect = script::Dialect::kHost) {
  Findings findings;
  // The lambda stands in for the home directory: SUB.IGM, in exactly that spelling, is the one
  // script a /LOAD: can find. The names CheckScriptLines returns for following are dropped, so no
  // loaded script is read at this level.
  CheckScriptLines(
      "T.IGM", lines, dialect, [](const std::string& name) { return name == "SUB.IGM"; }, findings);
  std::vector<std::string> out;
  for (const Finding& f : findings.all()) {
    // Whatever is not an error is written as a warning, so a note would read as one too.
    out.push_back(std::to_string(f.line) +
                  (f.severity == Severity::kError ? ": error: " : ": warning: ") + f.message);
  }
  return out;
}

// Each case: the lines and, per finding, its line, its kind and a part of its message.
TEST(CheckScriptLines, WhatEachLineRaises) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    // An empty list demands that the lines raise nothing at all.
    std::vector<std::string> expected;  // "LINE: kind: part of the message"
    script::Dialect dialect = script::Dialect::kHost;
  } cases[] = {
      {"CleanFamilies",
       {"/MONEY:-3", "/LABEL", "/IFVAL1<>VAL2", "/ENDVAL1", "/RANDOM:2", "/1RANDOM", "/GOTO:;ON",
        "/2RANDOM", ";ON", "/CHOICE:2", "/1CHOICE", "/LOOP", "/2CHOICE", "/LOAD:SUB.IGM", "/MID1,2",
        "/ENDING text"},
       {}},
      {"MacrosHideWhatTheyMayChange",
       {"/MONEY:|!", "/WAIT:|@", "/GOTO:|N", "/SAMEAS1=|A", "/ENDSTRING1", "/|Z"},
       {}},
      {"ALaterMacroLineMayMeetTheLabel", {"/GOTO:ROOM1", "ROOM|!"}, {}},
      {"NumberedBlocksOfTwoVariablesNest",
       {"/IFVAL1=1", "/IFVAL2=1", "/ENDVAL2", "/ENDVAL1", "/IFVAL3=1", "/ENDVAL31"},
       {}},
      {"JumpBack", {";TOP", "/GOTO:;TOP"}, {"3: warning: (a jump only goes forward)"}},
      {"PartnerAfterIsNoPartner",
       {"/INPUT:Name", "/LABEL", "/LOOP"},
       {"2: error: script error 20 (/INPUT: with no /LABEL before it)"}},
      {"NumberOutsideSixteenBits",
       {"/NEEDS:9999999", "/ENDNEED"},
       {"2: error: a number outside 16 bits"}},
      {"CheckedOnPassedOverLinesToo",
       {"/GOTO:;OUT", "/FIGHTS:7", ";OUT"},
       {"3: error: script error 3:"}},
      {"OtherDialect",
       {"/GIVEITEM:2", "/HASHORSE"},
       {"2: warning: /GIVEITEM: is a command of the host dialect",
        "3: warning: /ENDHORSE never comes later"},
       script::Dialect::kLord},
      {"LoadedScriptMissing", {"/LOAD:GONE.IGM"}, {"2: error: script error 8 (GONE.IGM does not"}},
      {"AMacroLineIsTextAndEndsNoBlock",
       {"/MALE", "|N", "/MALE", "/ENDSEX"},
       {"4: warning: /MALE opens a block inside the block of line 2"}},
      {"EmptyLabel",
       {"/GOTO:", "/GOSUB:"},
       {"2: warning: /GOTO: has no label", "3: warning: /GOSUB: has no label"}},
      {"SectionsAMacroCounts", {"/LABEL", "/CHOICE:|N", "/1CHOICE", "/9CHOICE"}, {}},
      {"TabInALineMacrosMayShorten",
       {std::string(252, 'x') + "\t|A"},
       {"2: error: script error 16"}},
      {"TooLongOnlyWithoutMacros",
       {std::string(255, 'x'), std::string(250, 'x') + "|A|B|C"},
       {"2: error: script error 15"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> found = Check(c.lines, c.dialect);
    // The counts must agree before expected[i] is indexed below. A mismatch leaves the whole test,
    // so the cases after it do not run.
    ASSERT_EQ(found.size(), c.expected.size()) << c.name << ": " << (found.empty() ? "" : found[0]);
    for (size_t i = 0; i < found.size(); ++i) {
      const std::string& want = c.expected[i];
      // Finds the separator after the kind. In "2: error: script error 16" it is at index 8, so
      // "2: error" must match exactly, while "script error 16" need only occur somewhere in the
      // finding.
      const size_t colon = want.find(": ", want.find(": ") + 2);
      EXPECT_EQ(found[i].substr(0, colon), want.substr(0, colon)) << c.name;
      EXPECT_NE(found[i].find(want.substr(colon + 2)), std::string::npos)
          << c.name << ": " << found[i];
    }
  }
}

TEST(CheckScriptLines, SuggestsOnlyOneCloseWord) {
  // Taking [0] relies on each of these misspelt lines raising at least one finding.
  EXPECT_NE(Check({"/CHIOCE:3"})[0].find("did you mean /CHOICE:?"), std::string::npos);
  EXPECT_NE(Check({"/CLAER"})[0].find("did you mean /CLEAR?"), std::string::npos);
  // Six words are as close as each other: none is named.
  EXPECT_EQ(Check({"/STRING7=x"})[0].find("did you mean"), std::string::npos);
  EXPECT_EQ(Check({"/HELLO there"})[0].find("did you mean"), std::string::npos);
}

// A store of files with the findings of its checks. The findings belong to the folder and pile up
// over calls of CheckPaths, so a second call would return the first one's findings again.
struct Folder {
  platform::MemFiles files;
  Findings findings;

  std::vector<std::string> CheckPaths(std::initializer_list<std::string> paths,
                                      std::optional<script::Dialect> dialect = kDialectFromHeader) {
    // One Checker serves all the paths of a call, since its record of files already seen is what
    // keeps a script reached twice from being reported twice.
    Checker checker(files, dialect, findings);
    for (const std::string& path : paths) checker.CheckPath(path);
    std::vector<std::string> out;
    for (const Finding& f : findings.all()) out.push_back(FormatFinding(f));
    return out;
  }
};

TEST(Checker, FollowsControlFilesAndLoads) {
  Folder folder;
  folder.files.Put("/h/GOOD.ZOR", "Zorvane IGM Script\r\nTitle\r\nFIRST.IGM\r\n");
  // Loads the same script under two spellings. Files are remembered by their upper-cased full
  // path, so the bad /MONEY: in it is reported once.
  folder.files.Put("/h/FIRST.IGM",
                   "ZORVANE IGM SCRIPT: First\r\n/LOAD:sub.igm\r\n/LOAD:SUB.IGM\r\n");
  folder.files.Put("/h/SUB.IGM", "ZORVANE IGM SCRIPT: Sub\r\n/MONEY:9\r\n");
  folder.files.Put("/h/LORDISH.LOR", "Lord IGM Script\r\nTitle\r\nLORD1.IGM\r\n");
  folder.files.Put("/h/LORD1.IGM", "ZORVANE IGM SCRIPT: Wrong\r\nx\r\n");
  const std::vector<std::string> expected = {
      "/h/SUB.IGM:2: error: script error 2: Award must be 1,2,3 or -1,-2,-3",
      "/h/LORD1.IGM:1: error: script error 27: Check IGM script declaration at line #1. First "
      "line should state: Lord IGM Script: <short-name>",
  };
  // The first script named again, directly, is not checked twice.
  EXPECT_EQ(folder.CheckPaths({"/h/GOOD.ZOR", "/h/first.igm", "/h/LORDISH.LOR"}), expected);
  EXPECT_EQ(folder.findings.ExitStatus(), 2);
}

// A folder is a home directory: its control files, its elevator script and
// what they reach, then each script nothing reaches with a note (which
// changes no exit status) and its own findings.
TEST(Checker, AFolderIsCheckedAsAHomeDirectory) {
  Folder folder;
  folder.files.Put("/h/GOOD.ZOR", "Zorvane IGM Script\r\nTitle\r\nFIRST.IGM\r\n");
  folder.files.Put("/h/FIRST.IGM", "ZORVANE IGM SCRIPT: First\r\n/LOAD:SUB.IGM\r\n");
  folder.files.Put("/h/SUB.IGM", "ZORVANE IGM SCRIPT: Sub\r\n/MONEY:1\r\n");
  folder.files.Put("/h/igmlist.txt", "ZORVANE IGM SCRIPT: Lift\r\n/CLAER\r\n");
  folder.files.Put("/h/STRAY.IGM", "ZORVANE IGM SCRIPT: Stray\r\n/WAIT:0\r\n");
  // Its name says nothing, but its header makes it a script; /GIVEHORSE passes because the dialect
  // is taken from that header, which leaves only the note.
  folder.files.Put("/h/OTHER.DAT", "LORD IGM SCRIPT: Other\r\n/GIVEHORSE\r\n");
  // Neither this nor the .ANS file has an .IGM name or a script header, so both are passed over
  // without a note.
  folder.files.Put("/h/NOTES.TXT", "not a script\r\n");
  folder.files.Put("/h/QUARN1.ANS", "art\r\n");
  const std::vector<std::string> found = folder.CheckPaths({"/h"});
  ASSERT_EQ(found.size(), 4u) << found[0];
  EXPECT_EQ(found[0].rfind("/h/igmlist.txt:2: warning: no command begins \"/CLAER\"", 0), 0u);
  EXPECT_EQ(found[1].rfind("/h/other.dat: note: no control file or /LOAD: reaches this", 0), 0u);
  EXPECT_EQ(found[2].rfind("/h/stray.igm: note: no control file or /LOAD: reaches this", 0), 0u);
  EXPECT_EQ(found[3].rfind("/h/stray.igm:2: error: script error 28", 0), 0u);
  EXPECT_EQ(folder.findings.ExitStatus(), 2);
  // The two notes are in neither count.
  EXPECT_EQ(folder.findings.Summary(), "1 errors, 1 warnings");

  Folder loose;
  loose.files.Put("/l/ALONE.IGM", "ZORVANE IGM SCRIPT: Alone\r\nx\r\n");
  // The path already ends in a separator, so none is added: the script is reported as
  // /l/alone.igm, and the folder itself as it was given.
  const std::vector<std::string> notes = loose.CheckPaths({"/l/"});
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "/l/: note: no control file and no elevator script in the folder");
  EXPECT_EQ(notes[1].rfind("/l/alone.igm: note: ", 0), 0u);
  EXPECT_EQ(loose.findings.ExitStatus(), 0);
}

TEST(Checker, LoadedNamesAreOfTheHomeDirectory) {
  Folder folder;
  folder.files.Put("/h/A.ZOR", "Zorvane IGM Script\r\nTitle\r\nSUB/FIRST.IGM\r\n");
  // The script lies in SUB, yet its /LOAD: is looked up in /h, the control file's folder, which is
  // handed on unchanged from script to script. Looked up beside the script, NEXT.IGM would be
  // missing and the finding would be error 8 instead.
  folder.files.Put("/h/SUB/FIRST.IGM", "ZORVANE IGM SCRIPT: First\r\n/LOAD:NEXT.IGM\r\n");
  folder.files.Put("/h/NEXT.IGM", "ZORVANE IGM SCRIPT: Next\r\n/WAIT:0\r\n");
  const std::vector<std::string> found = folder.CheckPaths({"/h/A.ZOR"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("/h/NEXT.IGM:2: error: script error 28", 0), 0u);
}

TEST(Checker, BadControlFiles) {
  Folder folder;
  folder.files.Put("/h/SHORT.ZOR", "Zorvane IGM Script\r\nTitle\r\n");
  // The blank after the header is enough to refuse it in a .LOR file.
  folder.files.Put("/h/BLANK.LOR", "Lord IGM Script \r\nTitle\r\nX.IGM\r\n");
  // A bad control header does not stop the check from going on to the first script, so this one
  // has to be faultless for BLANK.LOR to give a single finding.
  folder.files.Put("/h/X.IGM", "LORD IGM SCRIPT: Fine\r\nx\r\n");
  folder.files.Put("/h/NOFIRST.ZOR", "ZORVANE IGM SCRIPT\r\nTitle\r\nGONE.IGM\r\n");
  const std::vector<std::string> found =
      folder.CheckPaths({"/h/SHORT.ZOR", "/h/BLANK.LOR", "/h/NOFIRST.ZOR", "/h/NONE.ZOR"});
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].rfind("/h/SHORT.ZOR:2: error: script error 14 (a control file has three", 0),
            0u);
  EXPECT_EQ(found[1].rfind("/h/BLANK.LOR:1: error: script error 14", 0), 0u);
  EXPECT_EQ(found[2].rfind("/h/NOFIRST.ZOR:3: error: script error 8", 0), 0u);
  EXPECT_EQ(found[3], "/h/NONE.ZOR: error: no such file");
}

TEST(Checker, DialectOfAScriptNamedDirectly) {
  Folder folder;
  folder.files.Put("/h/L.IGM", "LORD IGM SCRIPT: Tide\r\n/GIVEHORSE\r\n");
  folder.files.Put("/h/E.IGM", "");
  EXPECT_TRUE(folder.CheckPaths({"/h/L.IGM"}).empty());  // the header says LORD
  Folder forced;
  forced.files.Put("/h/L.IGM", "LORD IGM SCRIPT: Tide\r\n/GIVEHORSE\r\n");
  forced.files.Put("/h/E.IGM", "");
  const std::vector<std::string> found =
      forced.CheckPaths({"/h/L.IGM", "/h/E.IGM"}, script::Dialect::kHost);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].rfind("/h/L.IGM:1: error: script error 6", 0), 0u);
  EXPECT_EQ(found[1].rfind("/h/E.IGM:1: error: script error 6", 0), 0u);
}

}  // namespace
}  // namespace quarn::checker
