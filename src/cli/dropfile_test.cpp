/*
 * Checks drop file handling at two levels: parsing, node choice and node file text on values in
 * memory, and applying a drop file in a real temporary directory through LinuxFiles. Door32 and
 * DoorSys build a well-formed file and a case replaces lines of it by number, so the replaced
 * lines are what the case is about. Joined turns such lines into bytes for NodeDirectory, which
 * stores them, reads results back and removes the directory at the end. Error texts are mostly
 * compared in full, so rewording a message means changing the expectation here too.
 */
#include "cli/dropfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/linux.h"

namespace quarn::cli {
namespace {

namespace fs = std::filesystem;

// The eleven lines of a DOOR32.SYS, with some replaced.
std::vector<std::string> Door32(const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines = {
      "2", "7", "115200", "Stonewall BBS 2.0", "12", "Ida Fenwick", "Quill", "50", "45", "1", "3"};
  // Keys count from 1 like the constants in Door32Line, so {9, "0"} replaces lines[8]. The index
  // is not checked: a key must lie within 1 to 11.
  for (const auto& [line, text] : changes) lines[static_cast<size_t>(line - 1)] = text;
  return lines;
}

// A DOOR.SYS of `count` lines (31 or 52), with some replaced.
std::vector<std::string> DoorSys(int count, const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines(static_cast<size_t>(count), "0");
  lines[0] = "COM1:";
  lines[9] = "Ida Fenwick";
  lines[18] = "30";
  if (count >= 36) lines[35] = "Quill";
  for (const auto& [line, text] : changes) lines[static_cast<size_t>(line - 1)] = text;
  return lines;
}

// Keeps the first `count` lines, to make a file that breaks off early. The vector comes by value,
// so the caller's lines stay whole; a count above the size would add empty lines instead.
std::vector<std::string> Cut(std::vector<std::string> lines, size_t count) {
  lines.resize(count);
  return lines;
}

// The expected handle is -1 unless the channel is kDescriptor, so a stdio or local caller never
// carries a number that could pass for a descriptor. The "minutes held" case uses more digits than
// 64 bits can hold: such a value has to end at kMostMinutes, neither wrapping nor failing.
TEST(ParseDropFile, ReadsEitherFormatTellingThemApartByLineOne) {
  const struct {
    const char* label;
    std::vector<std::string> lines;
    DropFormat format;
    DropChannel channel;
    int64_t handle;
    std::string name;
    int32_t minutes;
  } cases[] = {
      {"door32 telnet", Door32(), DropFormat::kDoor32, DropChannel::kDescriptor, 7, "Quill", 45},
      {"door32 serial", Door32({{1, "1"}, {2, " 12 "}}), DropFormat::kDoor32,
       DropChannel::kDescriptor, 12, "Quill", 45},
      // A board that runs the door on a pseudo-terminal or pipes has no handle.
      {"door32 telnet on stdio", Door32({{2, "-1"}}), DropFormat::kDoor32, DropChannel::kStdio, -1,
       "Quill", 45},
      {"door32 serial on stdio", Door32({{1, "1"}, {2, " -1 "}}), DropFormat::kDoor32,
       DropChannel::kStdio, -1, "Quill", 45},
      {"door32 local, handle unread", Door32({{1, "0"}, {2, "x"}}), DropFormat::kDoor32,
       DropChannel::kLocal, -1, "Quill", 45},
      {"door32 empty alias", Door32({{7, "   "}}), DropFormat::kDoor32, DropChannel::kDescriptor, 7,
       "Ida Fenwick", 45},
      {"door32 blanks and extra lines",
       [] {
         // Blanks and tabs around a field are dropped, a plus sign is accepted (" +45  " reads as
         // 45), an empty alias falls back to the real name, and a twelfth line is ignored.
         auto l = Door32({{6, "\tIda Fenwick \t"}, {7, ""}, {9, " +45  "}});
         l.push_back("extra");
         return l;
       }(),
       DropFormat::kDoor32, DropChannel::kDescriptor, 7, "Ida Fenwick", 45},
      {"door32 minutes held", Door32({{9, "99999999999999999999999"}}), DropFormat::kDoor32,
       DropChannel::kDescriptor, 7, "Quill", kMostMinutes},
      {"door32 no time left", Door32({{9, "0"}}), DropFormat::kDoor32, DropChannel::kDescriptor, 7,
       "Quill", 0},
      {"door.sys long", DoorSys(52), DropFormat::kDoorSys, DropChannel::kStdio, -1, "Quill", 30},
      {"door.sys long, no alias", DoorSys(52, {{36, ""}}), DropFormat::kDoorSys,
       DropChannel::kStdio, -1, "Ida Fenwick", 30},
      {"door.sys short form has no alias", DoorSys(40), DropFormat::kDoorSys, DropChannel::kStdio,
       -1, "Ida Fenwick", 30},
      {"door.sys local", DoorSys(31, {{1, "com0:"}}), DropFormat::kDoorSys, DropChannel::kLocal, -1,
       "Ida Fenwick", 30},
      {"door.sys port without colon", DoorSys(31, {{1, "COM2"}}), DropFormat::kDoorSys,
       DropChannel::kStdio, -1, "Ida Fenwick", 30},
  };
  for (const auto& c : cases) {
    const DropFileResult r = ParseDropFile(c.lines);
    // ASSERT ends the whole test at the first file that does not parse, since the fields compared
    // below mean nothing then.
    ASSERT_TRUE(r.ok) << c.label << ": line " << r.line << ": " << r.problem;
    EXPECT_EQ(r.file.format, c.format) << c.label;
    EXPECT_EQ(r.file.channel, c.channel) << c.label;
    EXPECT_EQ(r.file.handle, c.handle) << c.label;
    EXPECT_EQ(r.file.callerName, c.name) << c.label;
    EXPECT_EQ(r.file.minutesLeft, c.minutes) << c.label;
    EXPECT_EQ(r.file.node, c.format == DropFormat::kDoor32 ? 3 : 0) << c.label;
  }
}

TEST(ParseDropFile, AFileThatCannotBeUsedNamesItsLine) {
  const struct {
    std::vector<std::string> lines;
    int line;
    std::string problem;
  } cases[] = {
      {{}, 1, "missing: the file is empty"},
      {{"hello"},
       1,
       "\"hello\" is neither a DOOR32.SYS comm type (0, 1, 2) nor a DOOR.SYS port (COM1:)"},
      {{"COMX:"},
       1,
       "\"COMX:\" is neither a DOOR32.SYS comm type (0, 1, 2) nor a DOOR.SYS port (COM1:)"},
      {{std::string("\x1b[2J\0", 5) + std::string(50, 'x')},
       1,
       "\"?[2J?" + std::string(35, 'x') +
           "...\" is neither a DOOR32.SYS comm type (0, 1, 2) nor a DOOR.SYS port (COM1:)"},
      {Door32({{1, "3"}}), 1, "comm type 3 is not 0 (local), 1 or 2"},
      {Cut(Door32(), 8), 9, "missing: DOOR32.SYS has 11 lines, and the file ends after line 8"},
      {Cut(DoorSys(31), 20), 21,
       "missing: DOOR.SYS has 31 or 52 lines, and the file ends after line 20"},
      {Door32({{2, "-4"}}), 2, "the comm handle \"-4\" is no descriptor"},
      {Door32({{2, ""}}), 2, "the comm handle \"\" is no descriptor"},
      {Door32({{9, "-5"}}), 9, "the minutes left \"-5\" are no whole number of minutes from 0 up"},
      {Door32({{9, "4O"}}), 9, "the minutes left \"4O\" are no whole number of minutes from 0 up"},
      {Door32({{9, ""}}), 9, "the minutes left \"\" are no whole number of minutes from 0 up"},
      {DoorSys(31, {{19, "12.5"}}), 19,
       "the minutes left \"12.5\" are no whole number of minutes from 0 up"},
      {Door32({{6, " "}, {7, ""}}), 6, "no caller name (the alias on line 7 is empty too)"},
      {DoorSys(31, {{10, ""}}), 10, "no caller name"},
      {Door32({{7, "\"Quill, the\""}}), 7,
       "the name \"\"Quill, the\"\" cannot stand in a modem file"},
      {Door32({{7, "\"Q"}}), 7, "the name \"\"Q\" cannot stand in a modem file"},
      {Door32({{11, "100"}}), 11, "the node \"100\" is no node number from 0 to 99"},
      {Door32({{11, "-1"}}), 11, "the node \"-1\" is no node number from 0 to 99"},
      {DoorSys(31, {{4, "x"}}), 4, "the node \"x\" is no node number from 0 to 99"},
  };
  for (const auto& c : cases) {
    const DropFileResult r = ParseDropFile(c.lines);
    // These cases carry no label, so the printed lines of the file identify the one that failed.
    const std::string label = testing::PrintToString(c.lines);
    EXPECT_FALSE(r.ok) << label;
    EXPECT_EQ(r.line, c.line) << label;
    EXPECT_EQ(r.problem, c.problem) << label;
  }
}

TEST(ParseDropFile, AHandleIsNotReadWhenTheChannelIsChosenOtherwise) {
  // "9" would be a valid handle, and still -1 is expected: the line is skipped, not merely
  // forgiven when it is bad.
  for (const char* handle : {"abc", "-4", "", "9"}) {
    const DropFileResult r = ParseDropFile(Door32({{2, handle}}), true);
    EXPECT_TRUE(r.ok) << handle << ": " << r.problem;
    EXPECT_EQ(r.file.handle, -1) << handle;
  }
  // What else is wrong with the file still counts.
  EXPECT_EQ(ParseDropFile(Door32({{2, "abc"}, {9, "-5"}}), true).line, 9);
}

// An item counts as the node when it stands before the #, in either letter case, and "n07" equals
// node 7, so it brings no warning. When the node is put in front, the rest of the line stays as it
// was, leading blanks included: "  #c:..." becomes "N7   #c:...".
TEST(ChooseNode, TheDropFilesNodeUnlessAnNItemComesBeforeTheHome) {
  DropFile drop;
  drop.node = 7;
  const struct {
    std::string line;
    std::string run;  // the command line the visit runs
    int node;
    bool warned;
  } cases[] = {
      {"#/srv/bbs/quarn/", "N7 #/srv/bbs/quarn/", 7, false},  // the N of "quarn" is no node
      {"", "N7 ", 7, false},
      {"  #c:\\doors\\new\\ N3", "N7   #c:\\doors\\new\\ N3", 7, false},
      {"N7 #/srv/bbs/quarn/", "N7 #/srv/bbs/quarn/", 7, false},
      {"n07 #/x/", "n07 #/x/", 7, false},
      {"N2 #/srv/bbs/quarn/", "N2 #/srv/bbs/quarn/", 2, true},
      {"N1", "N1", 1, true},
  };
  for (const auto& c : cases) {
    const NodeChoice choice = ChooseNode(c.line, drop, "DOOR32.SYS");
    EXPECT_EQ(choice.commandLine, c.run) << c.line;
    EXPECT_EQ(choice.node, c.node) << c.line;
    EXPECT_EQ(!choice.warning.empty(), c.warned) << c.line;
  }
  EXPECT_EQ(ChooseNode("N2 #/x/", drop, "/b/DOOR32.SYS").warning,
            "quarn: warning: the command line's node 2 wins over node 7 of drop file "
            "/b/DOOR32.SYS line 11");
}

// The second field is the port: 0 for a local caller, 1 for stdio, else the descriptor itself. The
// ninth field is 1 for stdio and 0 for the other channels. A name with a comma is put in double
// quotes, while quotes inside a name without a comma stay as they are; this is why the parser
// refuses a name that has both.
TEST(NodeFiles, TheModemFileNamesTheChannelAndTheTimeLeftFileTheMinutes) {
  DropFile file;
  file.callerName = "Quill";
  file.minutesLeft = 45;
  const struct {
    DropChannel channel;
    int port;
    int16_t node;
    std::string name, modem;
  } cases[] = {
      {DropChannel::kLocal, 0, 0, "Quill", "Quill,0,0,8,0,1,0,0,0,0\r\n"},
      {DropChannel::kStdio, 0, 3, "Quill", "Quill,1,0,8,0,1,0,0,1,0\r\n"},
      {DropChannel::kDescriptor, 9, 12, "Quill", "Quill,9,0,8,0,1,0,0,0,0\r\n"},
      {DropChannel::kLocal, 0, 1, "Fenwick, Ida", "\"Fenwick, Ida\",0,0,8,0,1,0,0,0,0\r\n"},
      {DropChannel::kLocal, 0, 1, "Ida \"Quill\" F", "Ida \"Quill\" F,0,0,8,0,1,0,0,0,0\r\n"},
  };
  for (const auto& c : cases) {
    file.callerName = c.name;
    const std::vector<platform::TextFile> files = NodeFiles(file, c.channel, c.port, c.node);
    // Must stop the test here, as the lines below index both entries.
    ASSERT_EQ(files.size(), 2u);
    const std::string n = std::to_string(c.node);
    // Node 0 has the modem file MODEM.CFG without a number, but its time-left file is still
    // numbered, as TimeLeft.0.
    EXPECT_EQ(files[0].path, c.node == 0 ? "MODEM.CFG" : "MODEM." + n);
    EXPECT_EQ(files[0].bytes, c.modem);
    EXPECT_EQ(files[1].path, "TimeLeft." + n);
    EXPECT_EQ(files[1].bytes, " 45 \r\n 0 \r\n");
  }
}

// A node directory of its own, removed afterwards.
class NodeDirectory {
 public:
  // The random number keeps test processes that run at the same time out of each other's
  // directory; create_directories would accept an existing one without complaint.
  NodeDirectory() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("quarn-dropfile-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~NodeDirectory() { fs::remove_all(path_); }
  // A copy would remove the same directory a second time, possibly while the first object is still
  // in use.
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;

  // Binary mode keeps the line ends under test byte for byte. The temporary stream closes at the
  // end of the statement, so the file is complete before the code under test opens it. An existing
  // file is replaced.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  // A file that does not exist reads as "", so comparing with the expected text also shows that
  // the file was written.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    // The order of a directory listing is unspecified. Sorting goes by byte value, which puts
    // capitals first: "TimeLeft.3" comes before "modem.3".
    std::sort(names.begin(), names.end());
    return names;
  }
  // Path("") gives the directory itself with a closing separator, the form handed to LinuxFiles.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// The last line gets its line end too, so the text never stops in the middle of a line.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

TEST(ApplyDropFile, WritesTheNodeFilesWhateverTheLineEnds) {
  for (const char* end : {"\r\n", "\n", " \t\r\n"}) {
    NodeDirectory node;
    // Comm type 0 makes the caller local, so handle 7, which need not be open in the test process,
    // plays no part.
    node.Write("DOOR32.SYS", Joined(Door32({{1, "0"}}), end));
    // Differs from MODEM.3 in letter case, to show that the existing file is overwritten and no
    // second one appears beside it.
    node.Write("modem.3", "left by an earlier visit\r\n");
    platform::LinuxFiles files(node.Path(""));
    EXPECT_EQ(ApplyDropFile(files, "DOOR32.SYS", 3, false), "") << end;
    // The existing spelling is kept, as for every file the program writes.
    EXPECT_EQ(node.Names(), (std::vector<std::string>{"DOOR32.SYS", "TimeLeft.3", "modem.3"}));
    EXPECT_EQ(node.Read("modem.3"), "Quill,0,0,8,0,1,0,0,0,0\r\n");
    EXPECT_EQ(node.Read("TimeLeft.3"), " 45 \r\n 0 \r\n");
  }
}

TEST(ApplyDropFile, TheHandleMustBeADescriptorTheBoardHandedOver) {
  NodeDirectory node;
  platform::LinuxFiles files(node.Path(""));
  // The number 999 parses well and fails later, when the descriptor is looked up; the test relies
  // on the process not having it open.
  node.Write("DOOR32.SYS", Joined(Door32({{2, "999"}}), "\r\n"));
  const std::string error = ApplyDropFile(files, node.Path("DOOR32.SYS"), 0, false);
  EXPECT_EQ(error, "quarn: drop file " + node.Path("DOOR32.SYS") +
                       " line 2: the comm handle 999 is no descriptor the board handed over "
                       "(not open)");
  // The handle is checked before anything is written, so the directory still holds just the drop
  // file.
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"DOOR32.SYS"}));

  // --stdio: the handle does not matter.
  EXPECT_EQ(ApplyDropFile(files, node.Path("DOOR32.SYS"), 0, true), "");
  EXPECT_EQ(node.Read("MODEM.CFG"), "Quill,1,0,8,0,1,0,0,1,0\r\n");

  // A handle that is not even a number does not matter either, nor with a connection.
  node.Write("DOOR32.SYS", Joined(Door32({{2, "none"}}), "\r\n"));
  EXPECT_EQ(ApplyDropFile(files, node.Path("DOOR32.SYS"), 0, true), "");
  // A connectedPort is used as given: the port field becomes 7 although this test opens no such
  // descriptor and the file's handle is unreadable.
  EXPECT_EQ(ApplyDropFile(files, node.Path("DOOR32.SYS"), 0, false, 7), "");
  EXPECT_EQ(node.Read("MODEM.CFG"), "Quill,7,0,8,0,1,0,0,0,0\r\n");

  // Standard error is inherited; as a port it would mean COM2, so a copy is named.
  node.Write("DOOR32.SYS", Joined(Door32({{2, "2"}}), "\r\n"));
  EXPECT_EQ(ApplyDropFile(files, node.Path("DOOR32.SYS"), 0, false), "");
  const std::string modem = node.Read("MODEM.CFG");
  // The port follows the first comma, and stoi stops at the next one: "Quill,5,0,..." gives 5.
  // This works because the name itself has no comma.
  const int port = std::stoi(modem.substr(modem.find(',') + 1));
  // The number of the copy depends on what the process has open, so a lower bound is tested; it
  // must stay clear of the low numbers that mean COM ports.
  EXPECT_GE(port, 5) << modem;
}

TEST(ApplyDropFile, ABadDropFileOrNodeDirectoryWritesNothing) {
  NodeDirectory node;
  platform::LinuxFiles files(node.Path(""));
  // Serves as a witness: the board's file must survive all three failures below.
  node.Write("MODEM.CFG", "Board's own\r\n");
  EXPECT_EQ(ApplyDropFile(files, "nowhere/DOOR.SYS", 0, false),
            "quarn: drop file: cannot open nowhere/DOOR.SYS: No such file or directory");
  node.Write("DOOR.SYS", Joined(Cut(DoorSys(52), 30), "\r\n"));
  EXPECT_EQ(ApplyDropFile(files, "DOOR.SYS", 0, false),
            "quarn: drop file DOOR.SYS line 31: missing: DOOR.SYS has 31 or 52 lines, and the "
            "file ends after line 30");
  node.Write("DOOR.SYS", Joined(DoorSys(52), "\r\n"));
  // A directory in the place of TimeLeft.0 makes the second of the two files impossible to write,
  // which puts "both or neither" to the test: MODEM.CFG, writable on its own, must keep its old
  // bytes.
  fs::create_directory(node.Path("TimeLeft.0"));
  const std::string error = ApplyDropFile(files, "DOOR.SYS", 0, false);
  // rfind with position 0 tests for a prefix; what follows it, such as the system's reason, is
  // left open.
  EXPECT_EQ(error.rfind("quarn: node files from drop file DOOR.SYS: cannot replace TimeLeft.0", 0),
            0u)
      << error;
  // The exact listing also proves that the failed attempt leaves no temporary file behind.
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"DOOR.SYS", "MODEM.CFG", "TimeLeft.0"}));
  EXPECT_EQ(node.Read("MODEM.CFG"), "Board's own\r\n");
}

}  // namespace
}  // namespace quarn::cli
