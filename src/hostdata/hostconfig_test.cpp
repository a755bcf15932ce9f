/*
 * Runs ReadHostConfig on real files in a temporary directory and LookUpPlayerName on files held in
 * memory. Both functions reach their files through session.platform.files, which each fixture's
 * constructor points at its own object before the test body runs. The first group covers trimming,
 * short and absent files, and the step name left behind by a fault; the second covers which line
 * wins, how its halves are trimmed, and when a line faults.
 */
#include "hostdata/hostconfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "hostdata/state.h"
#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/stepname.h"
#include "session/text.h"
#include "support/fakes.h"

namespace quarn::hostdata {
namespace {

namespace fs = std::filesystem;

// Real files: the node directory is a fresh temporary directory.
class NodeDirectory : public ::testing::Test {
 protected:
  NodeDirectory() {
    // The random suffix keeps test processes that run at the same time out of each other's
    // directory.
    dir = fs::temp_directory_path() / ("quarn-hostdata-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    linuxFiles = std::make_unique<platform::LinuxFiles>(dir.string());
    // The session gets a plain pointer; linuxFiles keeps ownership and lives as long as the
    // fixture.
    session.platform.files = linuxFiles.get();
  }
  ~NodeDirectory() override { fs::remove_all(dir); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) {
    // Sized from the file first, so that the read takes every byte, zero bytes included.
    std::string bytes(fs::file_size(dir / name), '\0');
    std::ifstream(dir / name, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }

  fs::path dir;
  std::unique_ptr<platform::LinuxFiles> linuxFiles;
  DoorSession session;
};

std::string Records(std::initializer_list<std::string> values) {
  std::string bytes;
  // No line ends go between the values: value k starts at byte (k - 1) * 80, as the record reader
  // expects.
  for (const auto& v : values) bytes += PadRight(v, 80);
  return bytes;
}

TEST_F(NodeDirectory, ReadsRecordsOneToSixOfTheNodesFile) {
  // The length 11 is given because the literal would otherwise end at its zero byte, after "Host".
  // Only the two blanks added behind it are trimmed on reading; the carriage return stays.
  const std::string withInnerBytes = std::string("Host\0\tText\r", 11) + "  ";
  WriteFile("ZORVANE.12", Records({withInnerBytes, "C:\\GAME\\NEWS.TXT", "three", "four", "five",
                                   "C:\\GAME\\", "seventh is ignored"}));
  // A decoy: reading it would mean that the node number was not used for the name.
  WriteFile("ZORVANE.CFG", Records({"wrong node"}));
  session.nodeNumber = 12;
  ReadHostConfig(session);
  EXPECT_EQ(session.host.hostText, std::string("Host\0\tText\r", 11));
  EXPECT_EQ(session.host.newsFilePath, "C:\\GAME\\NEWS.TXT");
  EXPECT_EQ(session.host.dataDirectory, "C:\\GAME\\");
  EXPECT_EQ(session.stepName, kStepHostConfigDone);
}

TEST_F(NodeDirectory, NodeZeroFileFoundWhateverItsCase) {
  WriteFile("zorvane.cfg", Records({"one", "", "", "", "", "C:\\GAME"}));
  ReadHostConfig(session);
  EXPECT_EQ(session.host.hostText, "one");
  // No separator is added: the player file would be C:\GAMEPLAYERS.DAT.
  EXPECT_EQ(session.host.dataDirectory, "C:\\GAME");
}

TEST_F(NodeDirectory, MissingOrShortFileGivesZeroByteRecords) {
  session.nodeNumber = 3;
  ReadHostConfig(session);
  // The read-write open creates the file that was not there, and reading leaves it empty.
  EXPECT_TRUE(fs::exists(dir / "ZORVANE.3"));
  EXPECT_EQ(ReadFile("ZORVANE.3"), "");
  // A record past the end reads as 80 zero bytes, and trimming takes off blanks only, so the
  // directory is not empty.
  EXPECT_EQ(session.host.dataDirectory, std::string(80, '\0'));

  WriteFile("ZORVANE.4", Records({"one", "two"}));
  session.nodeNumber = 4;
  ReadHostConfig(session);
  EXPECT_EQ(session.host.newsFilePath, "two");
  EXPECT_EQ(session.host.dataDirectory, std::string(80, '\0'));
  EXPECT_EQ(ReadFile("ZORVANE.4"), Records({"one", "two"}));
}

TEST_F(NodeDirectory, FaultWhileOpeningLeavesTheStepName) {
  // The step name is set before the open, so it still names this step when the open throws.
  fs::create_directory(dir / "ZORVANE.5");  // cannot be opened as a file
  session.nodeNumber = 5;
  EXPECT_THROW(ReadHostConfig(session), Fault);
  EXPECT_EQ(session.stepName, kStepHostConfig);
}

class NameList : public ::testing::Test {
 protected:
  NameList() {
    session.platform.files = &files;
    session.host.dataDirectory = "C:\\GAME\\";
  }
  void Put(const std::string& text) { files.Put("C:\\GAME\\NAMELIST.DAT", text); }
  platform::MemFiles files;
  DoorSession session;
};

TEST_F(NameList, LooksUpTheFirstMatchingLine) {
  // The 20-letter player name comes back as its first 15 letters. Only the first tilde splits a
  // line, so "A~B" stays whole. A tab is not trimmed, so "\tBob" does not match "Bob". Lines
  // behind the match are not read, so one without a tilde does no harm there.
  const struct {
    std::string list, board, player;
  } cases[] = {
      {"  John Smith ~  Johnny  \r\n", "JOHN SMITH", "Johnny"},
      {"Ann~Annie\r\njohn smith~Jo\r\n", "John Smith", "Jo"},
      {"Bob~" + std::string("Abcdefghijklmnopqrst") + "\r\n", "bob", "Abcdefghijklmno"},
      {"Bob~First\r\nBOB~Second\r\n", "Bob", "First"},
      {"Bob~\r\nBob~Second\r\n", "Bob", ""},
      {"~Nobody\r\n", "", "Nobody"},
      {"Bob~A~B\r\n", "Bob", "A~B"},
      {"Ann~Annie\r\nBob~Bobby\r\n", "Carl", ""},
      {"Ann~Annie\r\nBob~Bobby\r\nno tilde here\r\n\r\n", "Bob", "Bobby"},
      {"\tBob~Bobby\r\n", "Bob", ""},
      {"", "Bob", ""},
  };
  for (const auto& c : cases) {
    Put(c.list);
    EXPECT_EQ(LookUpPlayerName(session, c.board), c.player) << c.list;
  }
}

TEST_F(NameList, LineWithoutTildeBeforeTheMatchFaults) {
  // An empty line has no tilde either, so it faults just like the worded one.
  for (const std::string bad : {"no tilde here", ""}) {
    Put("Ann~Annie\r\n" + bad + "\r\nBob~Bobby\r\n");
    EXPECT_THROW(LookUpPlayerName(session, "Bob"), Fault) << '"' << bad << '"';
  }
}

TEST_F(NameList, MissingListFaults) { EXPECT_THROW(LookUpPlayerName(session, "Bob"), Fault); }

}  // namespace
}  // namespace quarn::hostdata
