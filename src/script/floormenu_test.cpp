/*
 * Runs the floor menu from the caller's keys to the bytes sent back and the trip count saved.
 * Install fills a rig with the elevator script, a seven-entry floor list, control files and a
 * player record. The tests then queue every answer in advance, since RunScript plays the session
 * to its end in one call. Afterwards they look at the serial output, PLAYERS.DAT or the log.
 * FindControlFile is also called directly, without a script run.
 */
#include "script/floormenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "platform/platform.h"
#include "script/state.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::Plain;
using support::Rig;
using support::Script;

// Zero-based offset into the record for substr: the extension area starts at offset 110, and its
// 100th character lies 99 further on, at 209.
constexpr size_t kTripsColumn = 110 + 99;  // characters 100-101 of the extension area

// An installation: the elevator script, the floors and their files, and the
// caller's record in PLAYERS.DAT.
void Install(Rig& rig, int16_t tripsPerDay, int16_t tripsUsed) {
  rig.Put("igmlist.txt", Script({"Welcome", "/LABEL", "Floor list"}, "ZORVANE IGM SCRIPT: LIFT"));
  // Order matters, because the tests choose floors by position: 1 has no dot and a .ZOR file, 2
  // carries its own extension, 3 has only a .LOR file, 4 has a faulty LORD header, 5 names a
  // script that does not exist, 6 lacks its third line and 7 is blank. The blank entry still
  // counts towards the "(1-7)" of the prompt.
  rig.session.settings.installedIgmList = {"BRWAVES        ", "SPACE.CTL      ", "LORDONLY       ",
                                           "BADLORD        ", "NOSCRIPT       ", "SHORT          ",
                                           "               "};
  rig.session.settings.tripsPerDay = tripsPerDay;
  rig.Put("BRWAVES.ZOR", "Zorvane IGM Script\r\nThe Waves\r\nBRWAVES1.IGM\r\n");
  rig.Put("BRWAVES1.IGM", Script({"dialect |M"}));
  // A host header is compared over its first 18 characters only, so the extra words here must not
  // matter.
  rig.Put("SPACE.CTL", "ZORVANE IGM SCRIPT with more\r\nSpace\r\nSPACE1.IGM\r\n");
  rig.Put("SPACE1.IGM", Script({"dialect |M"}));
  rig.Put("LORDONLY.LOR", "Lord IGM Script\r\nVenture\r\nMY1IGM1.IGM\r\n");
  rig.Put("MY1IGM1.IGM", Script({"dialect |M"}, "LORD IGM SCRIPT: MINE"));
  // The blank after "Script" is deliberate: a LORD header has to match exactly, so this one is
  // refused.
  rig.Put("BADLORD.LOR", "Lord IGM Script \r\nBad\r\nMY1IGM1.IGM\r\n");
  rig.Put("NOSCRIPT.ZOR", "Zorvane IGM Script\r\nGone\r\nGONE.IGM\r\n");
  rig.Put("SHORT.ZOR", "Zorvane IGM Script\r\nShort\r\n");

  hostdata::PlayerRecord& player = rig.session.player;
  player.playerName = "Ann";
  player.markerField = std::string(20, ' ');
  player.extensionArea = std::string(128, ' ');
  player.tripsUsedToday = tripsUsed;
  // Has to follow the blank fill of extensionArea, which would otherwise wipe the stored count,
  // and come before BuildRecord, which turns the player into the bytes of the file.
  hostdata::StoreTripsUsed(rig.session);
  player.recordLoaded = true;
  rig.files.Put(std::string(support::kData) + "PLAYERS.DAT", hostdata::BuildRecord(player));
}

// Reads the file and not the session, so a trip that was counted but not saved shows up. The count
// is left-justified in two characters: 7 reads as "7 ".
std::string TripsInFile(const Rig& rig) {
  return rig.files.Get(std::string(support::kData) + "PLAYERS.DAT").substr(kTripsColumn, 2);
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". An empty piece must not be passed.
size_t Count(const std::string& text, std::string_view piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

struct MenuCase {
  const char* name;
  // All answers of the visit in one string. In "\r\rX\r\r" two empty answers each bring the prompt
  // back, "X" and Enter leave at the third prompt, and the last Enter is there for the ending.
  const char* keys;
  int16_t tripsPerDay;
  std::vector<std::pair<std::string, size_t>> counts;  // pieces of the caller's bytes
  std::string tripsAfter;                              // in PLAYERS.DAT at the end
};

class Menu : public testing::TestWithParam<MenuCase> {};

// Each case gets its own rig with no trips used, so a final "1 " means that exactly one trip was
// saved.
TEST_P(Menu, Answers) {
  const MenuCase& c = GetParam();
  Rig rig;
  Install(rig, c.tripsPerDay, 0);
  rig.keyboard.Type(c.keys);
  ASSERT_TRUE(rig.RunScript("igmlist.txt"));
  for (const auto& [piece, times] : c.counts) {
    EXPECT_EQ(Count(rig.serial.sent, piece), times) << piece;
  }
  EXPECT_EQ(TripsInFile(rig), c.tripsAfter);
}

const char* kCrazy = "Are you crazy or something?!?!?";
// The 7 is the length of the list in Install; adding or removing a floor there changes this text.
const char* kPrompt = "Choose a floor \x1b[0;37;40m(1-7) ";
const char* kLeave = "You decide to return to the elevator...";

// The scripts print "dialect |M", so the output shows which dialect the control file's name
// selected: 1.1b for the host, 1.XX for LORD. The trip count rises only in the three cases where a
// first script opens; a refused control file or a missing script leaves it at 0.
INSTANTIATE_TEST_SUITE_P(
    Floors, Menu,
    testing::Values(
        MenuCase{"EmptyAsksAgain", "\r\rX\r\r", 3, {{kPrompt, 3}, {kLeave, 1}}, "0 "},
        MenuCase{"QuestionMarkRunsFromLabel",
                 "?\rX\r\r",
                 3,
                 {{"Welcome", 1}, {"Floor list", 2}, {kPrompt, 2}},
                 "0 "},
        MenuCase{"XWithMoreLeaves", "X9\r\r", 3, {{kLeave, 1}, {kCrazy, 0}}, "0 "},
        MenuCase{"ZeroIsCrazy", "0\rX\r\r", 3, {{kCrazy, 1}, {kPrompt, 2}}, "0 "},
        MenuCase{"AboveTheListIsCrazy", "8\rX\r\r", 3, {{kCrazy, 1}}, "0 "},
        MenuCase{"LettersAreCrazy", "abc\rX\r\r", 3, {{kCrazy, 1}}, "0 "},
        MenuCase{"HugeNumberIsCrazyNotAFault", "9E99\rX\r\r", 3, {{kCrazy, 1}, {kLeave, 1}}, "0 "},
        MenuCase{"NoTripsPerDay",
                 "1\rX\r\r",
                 0,
                 {{"Sorry, you're out of turns for today. Try again tomorrow.", 1}, {"dialect", 0}},
                 "0 "},
        MenuCase{"NoDotFindsZor", "1\r", 3, {{"dialect 1.1b", 1}, {"Script completed", 1}}, "1 "},
        MenuCase{"NoDotFallsBackToLor", "3\r", 3, {{"dialect 1.XX", 1}}, "1 "},
        MenuCase{"OtherExtensionIsHost", "2\r", 3, {{"dialect 1.1b", 1}}, "1 "},
        MenuCase{"LordHeaderWithBlank", "4\r\r", 3, {{"Invalid CONTROL file.", 1}}, "0 "},
        MenuCase{"ControlFileTooShort", "6\r\r", 3, {{"Invalid CONTROL file.", 1}}, "0 "},
        MenuCase{"NoControlFile", "7\r\r", 3, {{"Invalid CONTROL file.", 1}}, "0 "},
        MenuCase{"FirstScriptMissing",
                 "5\r\r",
                 3,
                 {{"IGM SCRIPT FILE COULD NOT BE OPENED", 1}, {"GONE.IGM -- Approximate", 1}},
                 "0 "}),
    [](const testing::TestParamInfo<MenuCase>& p) { return std::string(p.param.name); });

TEST(FloorMenu, InformationScreensThenTheElevatorAgain) {
  // The second answer shows that lower case is accepted and that characters after the first do not
  // matter.
  for (const char* answer : {"I\r", "ix\r"}) {
    Rig rig;
    Install(rig, 3, 0);
    rig.Put("QUARN1.ANS", "Screen one");
    rig.Put("QUARN2.ANS", "Screen two");
    rig.Put("QUARN4.ANS", "Screen four");
    rig.keyboard.Type(std::string(answer) + "\r\r\rX\r\r");
    ASSERT_TRUE(rig.RunScript("igmlist.txt"));
    const std::string& sent = rig.serial.sent;
    // Start of the search for the next screen. It moves past each screen's cursor placement, so
    // the screens must come in this order, each with its own clear before its text.
    size_t at = 0;
    for (const char* screen : {"Screen one", "Screen two", "Screen four"}) {
      const size_t clear = sent.find("\x1b[2J", at);
      const size_t shown = sent.find(screen, at);
      const size_t placed = sent.find("\x1b[23;20H", at);
      // Only this search needs an ASSERT: npos + 1 wraps to 0 and would restart the scan at the
      // top. A missing clear or text fails the comparisons below, as npos is the largest value.
      ASSERT_NE(placed, std::string::npos) << answer << screen;
      EXPECT_LT(clear, shown) << screen;
      EXPECT_LT(shown, placed) << screen;
      at = placed + 1;
    }
    // Once on entry and once more after the last screen, when the script resumes at its label.
    EXPECT_EQ(Count(sent, "Floor list"), 2u) << answer;
  }
}

// The first screen exists and the second does not, so the Fault arises midway and leaves RunScript
// as an exception, not as a reported script error.
TEST(FloorMenu, MissingInformationScreenIsAFault) {
  Rig rig;
  Install(rig, 3, 0);
  rig.Put("QUARN1.ANS", "Screen one");
  rig.keyboard.Type("I\r\r");
  EXPECT_THROW(rig.RunScript("igmlist.txt"), Fault);
}

// Records the caller's trips in PLAYERS.DAT whenever a key is asked for.
class SnoopingKeyboard : public platform::FakeKeyboard {
 public:
  std::function<void()> onRead;
  std::string ReadKey() override {
    // Runs before the key is taken, so the hook sees the state in which the caller is being waited
    // for. The test guards against an empty std::function, which throws when called.
    if (onRead) onRead();
    return FakeKeyboard::ReadKey();
  }
};

TEST(FloorMenu, TripSavedOnceTheFirstScriptOpened) {
  // Declared before the rig so that it is destroyed after it; the session holds a plain pointer to
  // this keyboard.
  SnoopingKeyboard keys;
  Rig rig;
  rig.session.platform.keyboard = &keys;
  Install(rig, 10, 7);
  // Replaces the script that Install has just written, so it must come after that call. The /PAUSE
  // asks for a key while the first script is still running, which gives the hook a moment to look
  // at the file.
  rig.Put("BRWAVES1.IGM", Script({"/PAUSE"}));
  std::vector<std::string> seen;
  keys.onRead = [&] { seen.push_back(TripsInFile(rig)); };
  keys.Type("1\r\r");
  ASSERT_TRUE(rig.RunScript("igmlist.txt"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "7 ");  // at the floor prompt
  EXPECT_EQ(seen.back(), "8 ");   // at the first script's /PAUSE, before the session end
  EXPECT_FALSE(rig.session.runner->elevatorMode);
  EXPECT_EQ(rig.session.stepName, "Finished Init of In$");
}

// The count grows from one digit to two here and must fill both columns, with no blank left from
// "9 ".
TEST(FloorMenu, TripsFromNineToTen) {
  Rig rig;
  Install(rig, 20, 9);
  rig.keyboard.Type("1\r");
  ASSERT_TRUE(rig.RunScript("igmlist.txt"));
  EXPECT_EQ(TripsInFile(rig), "10");
}

TEST(FloorMenu, ControlFileReport) {
  Rig rig;
  Install(rig, 3, 0);
  rig.keyboard.Type("4\r\r");
  ASSERT_TRUE(rig.RunScript("igmlist.txt"));
  const std::string hostSample =
      "      `!T`3he `%BRaiNWaVe `!E`3xperiment`8 -- `6Written by Me Me me!";
  const std::string lordSample = "      `9V`7enture `9T`7o `$M`6y `$O`6ne `$I`6GM!";
  // The samples reach the caller as written, codes and all.
  EXPECT_NE(rig.serial.sent.find(hostSample + "\r\n"), std::string::npos);
  EXPECT_NE(rig.serial.sent.find(lordSample + "\r\n"), std::string::npos);
  // The whole screen is compared, so blank lines, indents and order count as well. The two samples
  // keep their colour codes even here, where other text appears plain.
  const std::vector<std::string> expected = {
      "",
      "Invalid CONTROL file.",
      "",
      "   1- The control file must have a .ZOR filename extension for Zorvane",
      "      The control file must have a .LOR filename extension for LORD",
      "      Example: BRWAVES.ZOR or MY1IGM.LOR",
      "   2- The control file must contain 3 control lines.",
      "   3- The first line should state Zorvane IGM Script by itself.",
      "    - Or, for LORD, the line says Lord IGM Script by itself.",
      "   4- The second line is the full name of your IGM as it would appear in",
      "      the Zorvane Elevator (or in Distant Places in LORD). For Example:",
      "      The BRaiNWaVe Experiment -- Written by Me Me me!",
      "   5- The last line should be the first IGM script to be loaded.",
      "      For example: BRWAVES1.IGM",
      "   6- So, an IGM Control file for Zorvane called BRWAVES.ZOR might look like:",
      "      Zorvane IGM Script",
      hostSample,
      "      BRWAVES1.IGM",
      "   7- An IGM Control file for Lord called MY1IGM.LOR might look like this:",
      "      Lord IGM Script",
      lordSample,
      "      MY1IGM1.IGM",
      "",
      " Enter:",
  };
  EXPECT_EQ(rig.ScreenLines(), expected);
}

TEST(FloorMenu, BadControlFileLogNamesTheFileAndItsLine) {
  // Floors of Install: 4 a header of the wrong dialect, 5 a script that is
  // missing (no control file fault), 6 a third line missing, 7 no file.
  const struct {
    const char* keys;
    // The file and line the log must name: the line of the control file that is wrong, or, when no
    // control file is found, the floor list itself with the floor number as its line, hence 7 for
    // floor 7.
    std::string place;
  } cases[] = {
      {"4\r\r", "code=14 script=\"BADLORD.LOR\" line=1\n"},
      {"6\r\r", "code=14 script=\"SHORT.ZOR\" line=3\n"},
      {"7\r\r", "code=14 script=\"IGMLIST.DAT\" line=7\n"},
  };
  for (const auto& c : cases) {
    Rig rig;
    Install(rig, 3, 0);
    rig.keyboard.Type(c.keys);
    ASSERT_TRUE(rig.RunScript("igmlist.txt")) << c.keys;
    const std::string log = rig.files.Get(rig.session.homeDirectory + "QUARN.LOG");
    EXPECT_NE(log.find(c.place), std::string::npos) << c.keys << ": " << log;
    // The elevator script is the one running at that moment, but it is not at fault and must not
    // be named.
    EXPECT_EQ(log.find("igmlist.txt"), std::string::npos) << log;
  }
}

// Entry 1 has only a .LOR file and reaches the second try, entry 2 has both and stops at .ZOR, and
// entry 3 has a dot and is taken without an added extension. The padding blanks must be gone from
// the names.
TEST(FindControlFile, BothTriesUpperCased) {
  Rig rig;
  rig.session.settings.installedIgmList = {"brwaves        ", "mine           ", "odd.ctl        "};
  rig.Put("BRWAVES.LOR", "x");
  rig.Put("MINE.ZOR", "x");
  rig.Put("MINE.LOR", "x");
  rig.Put("ODD.CTL", "x");
  EXPECT_EQ(FindControlFile(rig.session, 1), "BRWAVES.LOR");
  EXPECT_EQ(FindControlFile(rig.session, 2), "MINE.ZOR");
  EXPECT_EQ(FindControlFile(rig.session, 3), "ODD.CTL");
}

}  // namespace
}  // namespace quarn::script
