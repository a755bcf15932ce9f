/*
 * Checks how a sandbox is built from an IGM folder and a demo, how the demo is found, and what the
 * report says after a visit. The tests work on real files: each makes a TempDir, lays out a small
 * demo in it with WriteDemo, calls the function under test and looks at what it gave back or left
 * on disk. A Snapshot taken before a build and compared after it shows that the user's folder was
 * only read.
 */
#include "cli/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "hostdata/playerrecord.h"
#include "platform/linux/linux.h"
#include "session/text.h"

namespace quarn::cli {
namespace {

namespace fs = std::filesystem;

// A new empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device device;
    for (;;) {
      path_ = fs::temp_directory_path() / ("sandbox-test-" + std::to_string(device()));
      // create_directory gives false for a name that is already there, so the loop draws another
      // number until the directory is one this object made itself and may delete whole.
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes the parent folders first, so a test can name a nested path at once, and replaces a file
// that exists. The stream is a temporary that closes with the statement, so the bytes can be read
// back on the next line.
void Put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as "", so a comparison with non-empty text also shows that
// the file is there.
std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every file under a folder with its bytes, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty folder that was added or removed does not show in a
    // comparison.
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = Get(entry.path());
  }
  return files;
}

// How many files of the folder the door could take for the name.
int Spellings(const fs::path& folder, std::string_view name) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Both names are folded to upper case and the bool adds 0 or 1: IGMLIST.DAT and igmlist.dat
    // side by side, which Linux allows, count as 2.
    count += UpperAscii(entry.path().filename().string()) == UpperAscii(name);
  }
  return count;
}

// The records have no separator, so a value must fit in its 80 bytes: value n starts at byte (n -
// 1) * 80, and six values make 480 bytes.
std::string ConfigRecords(const std::vector<std::string>& values) {
  std::string bytes;
  for (const std::string& value : values) bytes += PadRight(value, 80);
  return bytes;
}

// A small demo whose node configuration points outside any sandbox, so a
// sandbox that kept those paths would show it.
fs::path WriteDemo(const fs::path& root) {
  const fs::path demo = root / "demo";
  // Values 2 and 6 are the paths a sandbox has to replace; r3 to r5 are markers that must come
  // through unchanged and in place.
  Put(demo / "node0/ZORVANE.CFG",
      ConfigRecords({"Demo board text", "/srv/real/NEWS.TXT", "r3", "r4", "r5", "/srv/real/"}));
  Put(demo / "node0/MODEM.CFG", "Demo Caller,0,0,8,0,1,0,0,0,0\r\n");
  Put(demo / "data/Stuff.Dat", "\"Sword\",\"Axe\"\r\n");
  Put(demo / "data/NEWS.TXT", "Old news\r\n");
  Put(demo / "data/Players.Dat", std::string(240, 'D'));
  Put(demo / "data/NAMELIST.DAT", "Demo Caller~Demo Player\r\n");
  for (const char* n : {"1", "2", "4"}) {
    Put(demo / (std::string("quarn/QUARN") + n + ".ANS"), std::string("demo screen ") + n);
  }
  // A floor that none of the test folders has: if the demo's list won over the folder's, it would
  // turn up among the floors.
  Put(demo / "quarn/IGMLIST.DAT", "DEMOFLR\r\n");
  return demo;
}

std::string Line(const std::string& bytes, size_t n) {  // n from 1, CR LF lines
  std::istringstream in(bytes);
  std::string line;
  // Each getline overwrites the string, so after n rounds it holds line n. Asking past the end of
  // a text that ends in CR LF gives "", because the failing getline empties the string first.
  for (size_t i = 0; i < n && std::getline(in, line); ++i) {
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

class SandboxTest : public ::testing::Test {
 protected:
  platform::LinuxFiles files;
};

TEST_F(SandboxTest, MakesAWholeInstallationAroundAFolderWithoutItsOwnLists) {
  TempDir temp;
  const fs::path demo = WriteDemo(temp.path());
  const fs::path folder = temp.path() / "my igms";
  // b.lor is written before A.ZOR but must come second in the floors, so their order cannot hang
  // on when the files were made.
  Put(folder / "b.lor", "Lord IGM Script\r\n`2Second floor\r\nB1.IGM\r\n");
  Put(folder / "A.ZOR", "Zorvane IGM Script\r\n`!First |A floor\r\nA1.IGM\r\n");
  Put(folder / "A1.IGM", "ZORVANE IGM SCRIPT: A\r\nHello\r\n");
  Put(folder / "notes/draft.txt", "not copied");
  const auto before = Snapshot(folder);
  const fs::path base = temp.path() / "tmp";
  fs::create_directory(base);

  const SandboxResult result = BuildSandbox(files, folder, demo, base);
  ASSERT_EQ(result.error, "");
  const Sandbox& box = result.sandbox;
  EXPECT_EQ(fs::path(box.root).parent_path(), base);
  EXPECT_EQ(box.floors, (std::vector<std::string>{"A.ZOR", "b.lor"}));
  EXPECT_EQ(box.commandLine, "N0 #../quarn/");
  EXPECT_EQ(Snapshot(folder), before);

  const fs::path home = fs::path(box.root) / "quarn";
  EXPECT_EQ(Get(home / "A1.IGM"), before.at("A1.IGM"));
  EXPECT_FALSE(fs::exists(home / "notes"));
  EXPECT_EQ(Get(home / "IGMLIST.DAT"), "A.ZOR\r\nb.lor\r\n");
  EXPECT_EQ(Line(Get(home / "QuarnIgm.Cfg"), 3), std::to_string(kSandboxTrips));
  EXPECT_EQ(Get(home / "QUARN2.ANS"), "demo screen 2");
  const std::string elevator = Get(home / "igmlist.txt");
  EXPECT_EQ(Line(elevator, 1), "ZORVANE IGM SCRIPT: Sandbox");
  // Titles are shown with their colours but no macro, each floor numbered.
  EXPECT_NE(elevator.find("`7  1   `8-- `0`!First !A floor  `8(A.ZOR)\r\n"), std::string::npos);
  EXPECT_NE(elevator.find("`7  2   `8-- `0`2Second floor  `8(b.lor)\r\n"), std::string::npos);

  // Only the two paths may differ from the demo's records. Comparing the whole file also pins the
  // padding and the length.
  const std::string config = Get(fs::path(box.node) / "ZORVANE.CFG");
  EXPECT_EQ(config, ConfigRecords(
                        {"Demo board text", "..\\data\\NEWS.TXT", "r3", "r4", "r5", "..\\data\\"}));
  EXPECT_EQ(Get(fs::path(box.node) / "MODEM.CFG"),
            std::string(kSandboxBoardName) + ",0,0,8,0,1,0,0,0,0\r\n");
  EXPECT_EQ(Line(Get(fs::path(box.node) / "TimeLeft.0"), 1),
            " " + std::to_string(kSandboxMinutes) + " ");

  const fs::path data = fs::path(box.root) / "data";
  EXPECT_EQ(Get(data / "Stuff.Dat"), Get(demo / "data/Stuff.Dat"));
  EXPECT_EQ(box.newsFile, data / "NEWS.TXT");
  EXPECT_EQ(box.newsBytesBefore, 10u);
  EXPECT_EQ(Get(data / "NAMELIST.DAT"), "IGM Tester~Tester\r\n");
  // The fresh player is the only record, and the demo's spelling of the file is gone.
  EXPECT_FALSE(fs::exists(data / "Players.Dat"));
  const std::string players = Get(box.playersFile);
  // ASSERT rather than EXPECT: the substr calls below throw when the file is shorter than their
  // offset.
  ASSERT_EQ(players.size(), static_cast<size_t>(hostdata::kRecordLength));
  EXPECT_EQ(players.substr(0, 15), PadRight("Tester", 15));
  EXPECT_EQ(players.substr(hostdata::kLevel.offset, 2), "1 ");
}

TEST_F(SandboxTest, KeepsTheFoldersOwnListsAndScreensButNotItsTripLimit) {
  TempDir temp;
  const fs::path demo = WriteDemo(temp.path());
  const fs::path folder = temp.path() / "igms";
  // Neither floor has a control file in the folder; the list is still taken as it stands, in its
  // own order.
  Put(folder / "igmlist.dat", "ONE\r\nTWO.LOR\r\n");
  Put(folder / "IGMLIST.TXT", "ZORVANE IGM SCRIPT: Mine\r\n");
  // The third line is the trip limit, here 0, which the sandbox has to replace by kSandboxTrips.
  Put(folder / "quarnigm.cfg", "a\r\nb\r\n0\r\n");
  Put(folder / "QUARN1.ANS", "my screen");
  Put(folder / "quarn.log", "an old run\n");
  const auto before = Snapshot(folder);

  const SandboxResult result = BuildSandbox(files, folder, demo, temp.path());
  ASSERT_EQ(result.error, "");
  const fs::path home = result.sandbox.home;
  EXPECT_EQ(result.sandbox.floors, (std::vector<std::string>{"ONE", "TWO.LOR"}));
  EXPECT_EQ(Get(home / "igmlist.dat"), before.at("igmlist.dat"));
  EXPECT_EQ(Get(home / "IGMLIST.TXT"), before.at("IGMLIST.TXT"));
  // The demo has an IGMLIST.DAT too, and on a case-sensitive file system both could exist; a count
  // of 1 shows it was not added beside the folder's.
  EXPECT_EQ(Spellings(home, "IGMLIST.DAT"), 1);
  EXPECT_EQ(Spellings(home, "igmlist.txt"), 1);
  EXPECT_EQ(Get(home / "QUARN1.ANS"), "my screen");
  EXPECT_EQ(Get(home / "QUARN4.ANS"), "demo screen 4");
  // One settings file only, whatever its spelling in the folder: the door must
  // not find the folder's limit first.
  EXPECT_EQ(Spellings(home, "QuarnIgm.Cfg"), 1);
  EXPECT_EQ(Spellings(home, "QUARN.LOG"), 0);
  EXPECT_EQ(Line(Get(home / "QuarnIgm.Cfg"), 3), std::to_string(kSandboxTrips));
  EXPECT_EQ(Snapshot(folder), before);
}

TEST_F(SandboxTest, ReadsTheFloorListAsTheDoorDoes) {
  TempDir temp;
  const fs::path demo = WriteDemo(temp.path());
  const fs::path folder = temp.path() / "igms";
  // The list's case differs from the files', and a long line keeps 15 characters.
  Put(folder / "IgmList.Dat", "one\r\nlongfloorname-which-is-cut\r\n");
  Put(folder / "One.Zor", "Zorvane IGM Script\r\n`2The first\r\nONE1.IGM\r\n");
  Put(folder / "LONGFLOORNAME-W.ZOR", "Zorvane IGM Script\r\n`3The long one\r\nL1.IGM\r\n");

  const SandboxResult result = BuildSandbox(files, folder, demo, temp.path());
  ASSERT_EQ(result.error, "");
  // The second line has 26 characters; its first 15 are longfloorname-w, which finds
  // LONGFLOORNAME-W.ZOR. The floors keep the list's spelling, not the file's.
  EXPECT_EQ(result.sandbox.floors, (std::vector<std::string>{"one", "longfloorname-w"}));
  const std::string elevator = Get(fs::path(result.sandbox.home) / "igmlist.txt");
  EXPECT_NE(elevator.find("`0`2The first  `8(one)\r\n"), std::string::npos) << elevator;
  EXPECT_NE(elevator.find("`0`3The long one  `8(longfloorname-w)\r\n"), std::string::npos)
      << elevator;
}

TEST_F(SandboxTest, RefusesWhatCannotBePlayedAndLeavesNothingBehind) {
  TempDir temp;
  const fs::path demo = WriteDemo(temp.path());
  const fs::path scriptsOnly = temp.path() / "scripts";
  Put(scriptsOnly / "A1.IGM", "ZORVANE IGM SCRIPT: A\r\n");
  Put(temp.path() / "plain.txt", "x");
  const fs::path brokenDemo = temp.path() / "broken";
  // A demo with a data folder but no node0 or quarn, so files the build has to read are absent.
  Put(brokenDemo / "data/Stuff.Dat", "x");
  const fs::path good = temp.path() / "good";
  Put(good / "A.ZOR", "Zorvane IGM Script\r\nA\r\nA1.IGM\r\n");
  const struct {
    fs::path folder, demo;
    std::string error;
  } cases[] = {
      {temp.path() / "missing", demo,
       "\"" + (temp.path() / "missing").string() + "\" is not a folder"},
      {temp.path() / "plain.txt", demo, "is not a folder"},
      {scriptsOnly, demo, "holds no control file (*.ZOR, *.LOR) and no IGMLIST.DAT"},
      {good, brokenDemo, "cannot read the demo's"},
  };
  for (const auto& c : cases) {
    const fs::path base = temp.path() / "base";
    fs::create_directory(base);
    const SandboxResult result = BuildSandbox(files, c.folder, c.demo, base);
    EXPECT_EQ(result.error.rfind("quarn: --try: ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_TRUE(fs::is_empty(base)) << c.folder;
    fs::remove_all(base);
  }
  // A temporary folder inside the IGM folder would put the sandbox there.
  const auto before = Snapshot(good);
  // The folder itself, a folder below it, and that same folder spelled with a "." in its path,
  // which must be recognised too.
  for (const fs::path& base : {good, good / "tmp", good / "." / "tmp"}) {
    fs::create_directories(base);
    const SandboxResult result = BuildSandbox(files, good, demo, base);
    EXPECT_NE(result.error.find("is inside"), std::string::npos) << base << result.error;
    // remove deletes only an empty folder and throws on a full one, so it also shows that nothing
    // was left in base. The IGM folder itself stays, as the later rounds need it.
    if (base != good) fs::remove(base);
  }
  EXPECT_EQ(Snapshot(good), before);
}

TEST_F(SandboxTest, FindDemoTheOverrideAloneElseTheInstalledOneElseTheSourceTree) {
  TempDir temp;
  // With usr/bin as the program's folder the installed demo is expected in usr/share/quarn/demo,
  // beside it. Nothing like that lies next to otherBin.
  const fs::path installed = WriteDemo(temp.path() / "usr/share/quarn").parent_path() / "demo";
  const fs::path bin = temp.path() / "usr/bin";
  const fs::path source = WriteDemo(temp.path() / "src");
  const fs::path otherBin = temp.path() / "build";
  const std::string chosen = source.string();

  EXPECT_EQ(FindDemo(files, nullptr, bin, source).folder, installed);
  // An empty override counts as none, and with nothing installed the source tree is used.
  EXPECT_EQ(FindDemo(files, "", otherBin, source).folder, source);
  EXPECT_EQ(FindDemo(files, chosen.c_str(), bin, "").folder, source);

  // An override that holds no demo is an error: the search does not go on to the installed or the
  // source demo, though both are there.
  const DemoPlace wrong = FindDemo(files, bin.c_str(), bin, source);
  EXPECT_TRUE(wrong.folder.empty());
  EXPECT_NE(wrong.error.find("QUARN_DEMO=\"" + bin.string() + "\""), std::string::npos);
  const DemoPlace none = FindDemo(files, nullptr, otherBin, temp.path() / "nowhere");
  EXPECT_TRUE(none.folder.empty());
  EXPECT_NE(none.error.find((temp.path() / "nowhere").string()), std::string::npos);
  EXPECT_NE(none.error.find("QUARN_DEMO"), std::string::npos);
}

TEST_F(SandboxTest, ReportNamesThePlaceTheNewNewsLinesAndTheRecord) {
  TempDir temp;
  const fs::path folder = temp.path() / "igms";
  Put(folder / "A.ZOR", "Zorvane IGM Script\r\nA\r\nA1.IGM\r\n");
  const SandboxResult result = BuildSandbox(files, folder, WriteDemo(temp.path()), temp.path());
  ASSERT_EQ(result.error, "");
  const Sandbox& box = result.sandbox;
  // Appended behind the news the build measured, so the report must count these two lines and not
  // "Old news". Byte DB is the full block in code page 437 and has to come out as U+2588 in UTF-8.
  std::ofstream(box.newsFile, std::ios::app) << "`2Tester found \xdb gold\r\nsecond\r\n";
  Put(fs::path(box.home) / "QUARN.LOG", "2026-12-22 09:00:53 node=0 visit end=completed\n");

  const std::string report = SandboxReport(files, box, true);
  EXPECT_NE(report.find("kept in\n  " + box.root + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find(box.newsFile + " (2 new)\n    `2Tester found \u2588 gold\n"
                                       "    second\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(box.playersFile + ", record 1 (Tester: level 1, money 100"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("visit log:     " + (fs::path(box.home) / "QUARN.LOG").string() +
                        "\n    2026-12-22 09:00:53 node=0 visit end=completed\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace quarn::cli
