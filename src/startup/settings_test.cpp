/*
 * Exercises the two readers of the door's own files against a home folder on disk. A test writes
 * or removes a file there, calls a reader on the rig's session, then looks at session.settings
 * and, where a rewrite is possible, at the bytes and names the folder is left with. The fixture
 * points homeDirectory at that folder before a test body runs, so a test need only prepare the
 * files.
 */
#include "startup/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "script/state.h"
#include "session/fault.h"
#include "session/text.h"
#include "support/rig.h"

namespace quarn::startup {
namespace {

using script::Settings;
using support::InstallationFolder;
using support::Rig;

class SettingsTest : public ::testing::Test {
 protected:
  // The trailing slash is needed because the door joins file names to homeDirectory by plain
  // concatenation. The rig is declared further down but is built before this body runs.
  SettingsTest() { session().homeDirectory = h.folder->Path("home").string() + "/"; }
  DoorSession& session() { return h.session; }
  // How many files of the home folder answer to the name, in any case.
  int Spellings(const std::string& name) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(h.folder->Path("home"))) {
      // With both sides upper-cased, QuarnIgm.Cfg and QUARNIGM.CFG count as two where the file
      // system keeps them apart.
      found += UpperAscii(entry.path().filename().string()) == UpperAscii(name);
    }
    return found;
  }
  Rig h{support::kOnDisk};
};

TEST_F(SettingsTest, ReadsLineThreeOrWritesTheDefaults) {
  struct Case {
    const char* file;
    const char* spelling;  // nullptr: no settings file at all
    int trips;
    const char* text;
    bool rewritten;
  };
  // An empty third line still counts as a line and gives 0, while a file of two lines is short and
  // gets the defaults. Numbers outside 16 bits are held at the limits: 99999 becomes 32767 and
  // -1E9 becomes -32768.
  const Case cases[] = {
      {"a\r\nb\r\n 5 trips\r\n", "QuarnIgm.Cfg", 5, " 5 trips", false},
      {"a\r\nb\r\n4", "QuarnIgm.Cfg", 4, "4", false},    // no line end after line 3
      {"a\r\nb\r\n\r\n", "QuarnIgm.Cfg", 0, "", false},  // an empty line 3 is no number
      {"a\r\nb\r\nmany\r\n", "QUARNIGM.CFG", 0, "many", false},
      {"a\r\nb\r\n2.5\r\n", "QuarnIgm.Cfg", 2, "2.5", false},  // half to even
      {"a\r\nb\r\n99999\r\n", "QuarnIgm.Cfg", 32767, "99999", false},
      {"a\r\nb\r\n-1E9\r\n", "QuarnIgm.Cfg", -32768, "-1E9", false},
      {"a\r\nb\r\n7\r\nmore\r\n", "QuarnIgm.Cfg", 7, "7", false},
      {"a\r\nb\r\n", "quarnigm.cfg", 3, "3", true},
      {"", "QuarnIgm.Cfg", 3, "3", true},
      {"", nullptr, 3, "3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spelling ? c.spelling : "(missing)") + ": " + c.file);
    // The cases share one folder, so a file left by the case before would be found under another
    // spelling.
    for (const char* spelling : {"QuarnIgm.Cfg", "quarnigm.cfg", "QUARNIGM.CFG", "QuarnIGM.Cfg"}) {
      h.folder->Remove(std::string("home/") + spelling);
    }
    const std::string path = std::string("home/") + (c.spelling ? c.spelling : "QuarnIGM.Cfg");
    if (c.spelling) h.folder->Write(path, c.file);
    session().settings = Settings{};
    // The default of Settings is 3, the very value the rewritten cases expect. Starting from -1
    // shows that the reader did set it.
    session().settings.tripsPerDay = -1;

    ReadSettings(session());

    EXPECT_EQ(session().settings.tripsPerDay, c.trips);
    EXPECT_EQ(session().settings.tripsPerDayText, c.text);
    // A rewrite reuses the spelling it finds instead of adding a second file.
    EXPECT_EQ(Spellings("QuarnIgm.Cfg"), 1);
    const std::string after = h.folder->Read(path);
    if (c.rewritten) {
      // Below five bytes the subtraction in the next check would wrap round and substr would
      // throw.
      ASSERT_GE(after.size(), 5u);
      EXPECT_EQ(after.substr(after.size() - 5), "\r\n3\r\n");
      EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3);
    } else {
      EXPECT_EQ(after, c.file);
    }
  }
}

TEST_F(SettingsTest, ARewrittenFileReadsBackAsTheDefault) {
  h.folder->Write("home/QuarnIgm.Cfg", "only one line\r\n");
  ReadSettings(session());
  session().settings.tripsPerDay = -1;
  ReadSettings(session());
  EXPECT_EQ(session().settings.tripsPerDay, 3);
  EXPECT_EQ(session().settings.tripsPerDayText, "3");
}

TEST_F(SettingsTest, TheIgmListKeepsFifteenPaddedCharactersOfUpToFourHundredLines) {
  std::string list = "BRWAVES\r\n\r\nA_VERY_LONG_CONTROL_NAME.ZOR\r\nmy1igm.lor\r\n";
  // Four lines stand before the loop, so IGMn falls on line n. The loop makes 401 lines in all:
  // IGM400 lands at index 399 and IGM401 is dropped.
  for (int i = 5; i <= 401; ++i) list += "IGM" + std::to_string(i) + "\r\n";
  h.folder->Write("home/IGMLIST.DAT", list);

  ReadIgmList(session());

  const auto& entries = session().settings.installedIgmList;
  ASSERT_EQ(entries.size(), 400u);
  EXPECT_EQ(entries[0], "BRWAVES        ");
  EXPECT_EQ(entries[1], std::string(15, ' '));  // an empty line is a floor too
  EXPECT_EQ(entries[2], "A_VERY_LONG_CON");
  EXPECT_EQ(entries[3], "my1igm.lor     ");
  EXPECT_EQ(entries[399], "IGM400         ");
}

// No floors is a valid state, but a missing list is not replaced by an empty one as the settings
// file is by its defaults.
TEST_F(SettingsTest, AnEmptyIgmListHasNoFloorsAndAMissingOneIsAFault) {
  h.folder->Write("home/IGMLIST.DAT", "");
  ReadIgmList(session());
  EXPECT_TRUE(session().settings.installedIgmList.empty());

  h.folder->Remove("home/IGMLIST.DAT");
  EXPECT_THROW(ReadIgmList(session()), Fault);
}

}  // namespace
}  // namespace quarn::startup
