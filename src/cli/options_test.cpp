/*
 * Pins down what ParseOptions, SplitAddress, HelpText and VersionText return, mostly through
 * tables of input and expected result. A row of arguments goes through ParseOptions with nullptr
 * for the charset, so utf8 can come from --utf8 alone there; the charset has a test of its own.
 * The outcome is read from the returned Options: either error is empty and the fields count, or
 * error holds the exact message. SplitAddress is called directly for the address forms, while the
 * --connect rows show how its result reaches connectHost and connectPort. The tests share no state
 * and can run in any order.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::cli {
namespace {

// The value after --dropfile belongs to that option and does not start the command line: with
// "--dropfile /bbs/DOOR32.SYS --stdio N2 #q" it starts at N2. --stdio without a drop file passes
// next to --help, though the same option before "N1 #x" is an error in the next test. An empty
// argument list is no error either; it leaves every field checked here at its default.
TEST(ParseOptions, LeadingDashDashArgumentsAreOptionsTheRestTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string commandLine, dropFile;
    bool help, version, stdio, utf8;
  };
  const Case cases[] = {
      {{"N1", "#/srv/bbs/quarn/"}, "N1 #/srv/bbs/quarn/", "", false, false, false, false},
      {{"--utf8", "--dropfile", "/bbs/DOOR32.SYS", "--stdio", "N2", "#q"},
       "N2 #q",
       "/bbs/DOOR32.SYS",
       false,
       false,
       true,
       true},
      {{"--dropfile=door.sys", "N0"}, "N0", "door.sys", false, false, false, false},
      // Only leading ones count: later "--" words belong to the command line.
      {{"N1", "--help", "#x"}, "N1 --help #x", "", false, false, false, false},
      {{"--", "--N1", "#x"}, "--N1 #x", "", false, false, false, false},
      {{"--version", "--help"}, "", "", true, true, false, false},
      {{"--stdio", "--help"}, "", "", true, false, true, false},
      {{}, "", "", false, false, false, false},
  };
  for (const Case& c : cases) {
    const Options o = ParseOptions(c.args, nullptr);
    const std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(o.error, "") << label;
    EXPECT_EQ(o.commandLine, c.commandLine) << label;
    EXPECT_EQ(o.dropFile, c.dropFile) << label;
    EXPECT_EQ(o.help, c.help) << label;
    EXPECT_EQ(o.version, c.version) << label;
    EXPECT_EQ(o.stdio, c.stdio) << label;
    EXPECT_EQ(o.utf8, c.utf8) << label;
  }
}

// Messages are compared in full, so a change of wording in ParseOptions has to be made here too.
// Option names are case-sensitive (--Help is unknown). An empty value counts as a missing one,
// both as a separate "" and after "--dropfile=". A rule about options that exclude or require each
// other must look at the whole set: "--clear-inside Ann --try igms" fails although each of the two
// is fine alone.
TEST(ParseOptions, UnusableOptionsAreOneLineNamingThem) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus", "N1"}, "unknown option --bogus"},
      {{"--Help"}, "unknown option --Help"},
      {{"--dropfile"}, "--dropfile needs PATH"},
      {{"--dropfile", "", "N1"}, "--dropfile needs PATH"},
      {{"--dropfile=", "N1"}, "--dropfile needs PATH"},
      {{"--utf8=yes", "N1"}, "--utf8 takes no value"},
      {{"--stdio", "N1", "#x"}, "--stdio applies to a drop file only (--dropfile PATH)"},
      {{"--try"}, "--try needs DIR"},
      {{"--try", "igms", "N1", "#x"},
       "--try DIR plays node 0 of its own installation: no command line after it"},
      {{"--try", "igms", "--dropfile", "door.sys"},
       "--try makes its own node files: it takes no --dropfile"},
      {{"--record", "visit.txt", "N1"}, "--keep, --record and --replay go with --try DIR"},
      {{"--keep", "N1"}, "--keep, --record and --replay go with --try DIR"},
      {{"--try", "igms", "--record", "a", "--replay", "b"},
       "--record and --replay cannot both be given"},
      {{"--try", "igms", "--replay"}, "--replay needs FILE"},
      {{"--check", "--inside", "N1", "#x"},
       "--check, --inside, --clear-inside and --try go one at a time"},
      {{"--clear-inside", "Ann", "--try", "igms"},
       "--check, --inside, --clear-inside and --try go one at a time"},
      {{"--clear-inside"}, "--clear-inside needs NAME"},
      {{"--inside", "--dropfile", "DOOR.SYS", "N1", "#x"},
       "--inside and --clear-inside take no --dropfile"},
  };
  for (const auto& c : cases) {
    const Options o = ParseOptions(c.args, nullptr);
    EXPECT_EQ(o.error, c.error) << testing::PrintToString(c.args);
    EXPECT_EQ(o.error.find('\n'), std::string::npos);
  }
}

TEST(ParseOptions, TryTakesTheFolderAndTheOtherOptions) {
  const Options o = ParseOptions({"--utf8", "--try", "my igms"}, nullptr);
  EXPECT_EQ(o.error, "");
  // The folder's name has a blank in it and must arrive whole, since it was one argument.
  EXPECT_EQ(o.tryFolder, "my igms");
  EXPECT_TRUE(o.utf8);
  EXPECT_EQ(o.commandLine, "");
  EXPECT_EQ(ParseOptions({"--try=dir"}, nullptr).tryFolder, "dir");
  const Options recorded = ParseOptions({"--try", "d", "--keep", "--record", "v.txt"}, nullptr);
  EXPECT_EQ(recorded.error, "");
  EXPECT_TRUE(recorded.keep);
  EXPECT_EQ(recorded.record, "v.txt");
  // --replay comes before the --try it depends on, so that dependency can be judged only after the
  // last option has been read.
  EXPECT_EQ(ParseOptions({"--replay=v.txt", "--try", "d"}, nullptr).replay, "v.txt");
}

// The host column is without brackets, as connectHost is: "[::1]:65535" gives "::1" and 65535, the
// largest value a uint16_t holds. --connect goes together with --dropfile, but not with --stdio or
// --try.
TEST(ParseOptions, TheBoardsSetUpNodeDirectoryConnectionAndRawBytes) {
  const struct {
    std::vector<std::string> args;
    std::string nodeDir, host;
    uint16_t port;
    bool raw;
    std::string error;
  } cases[] = {
      {{"--node-dir", "/srv/bbs/node3", "--dropfile", "door32.sys", "N3", "#../quarn"},
       "/srv/bbs/node3",
       "",
       0,
       false,
       ""},
      {{"--connect", "127.0.0.1:2323", "--raw", "N1"}, "", "127.0.0.1", 2323, true, ""},
      {{"--connect=[::1]:65535", "--node-dir=n1", "N1"}, "n1", "::1", 65535, false, ""},
      {{"--connect", "bbs.example:23", "--dropfile", "DOOR32.SYS", "N1"},
       "",
       "bbs.example",
       23,
       false,
       ""},
      {{"--raw", "--stdio", "--dropfile", "DOOR.SYS", "N1"}, "", "", 0, true, ""},
      {{"--raw=1", "N1"}, "", "", 0, false, "--raw takes no value"},
      {{"--node-dir", "", "N1"}, "", "", 0, false, "--node-dir needs DIR"},
      {{"--connect"}, "", "", 0, false, "--connect needs HOST:PORT"},
      {{"--connect", "127.0.0.1:2323", "--stdio", "--dropfile", "d", "N1"},
       "",
       "",
       0,
       false,
       "--connect and --stdio contradict each other: the caller is on one or the other"},
      {{"--try", "igms", "--connect", "h:1"},
       "",
       "",
       0,
       false,
       "--try plays a local visit: it takes no --connect"},
      {{"--node-dir", "n1", "--try", "igms"},
       "",
       "",
       0,
       false,
       "--try runs in a node folder of its own: it takes no --node-dir"},
      {{"--connect", "2323", "N1"},
       "",
       "",
       0,
       false,
       "--connect 2323: not HOST:PORT or [IPv6]:PORT"},
  };
  for (const auto& c : cases) {
    const Options o = ParseOptions(c.args, nullptr);
    const std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(o.error, c.error) << label;
    // After an error the other fields are not compared. The blanks and zeros in those rows only
    // fill the columns and promise nothing about what ParseOptions leaves there.
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.nodeDir, c.nodeDir) << label;
    EXPECT_EQ(o.connectHost, c.host) << label;
    EXPECT_EQ(o.connectPort, c.port) << label;
    EXPECT_EQ(o.raw, c.raw) << label;
  }
}

// An IPv6 address has colons of its own, so without brackets it is unclear where the host of
// "::1:2323" ends, and the text is refused. 99999999999 does not fit in 32 bits: a parser that let
// it wrap around could end up with a port that looks valid.
TEST(SplitAddress, HostAndPortOrBracketedIpv6) {
  const struct {
    const char* text;
    bool ok;
    std::string host;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:23", true, "127.0.0.1", 23},
      {"localhost:1", true, "localhost", 1},
      {"[::1]:2323", true, "::1", 2323},
      {"[fe80::1%lo]:9", true, "fe80::1%lo", 9},
      {"::1:2323", false, "", 0},    // brackets needed
      {"[::1]2323", false, "", 0},   // no colon after the bracket
      {"host:", false, "", 0},       // no port
      {":23", false, "", 0},         // no host
      {"[]:23", false, "", 0},       // no host
      {"host:0", false, "", 0},      // no such port
      {"host:65536", false, "", 0},  // too large
      {"host:99999999999", false, "", 0},
      {"host:2x", false, "", 0},
      {"host:-1", false, "", 0},
      {"host", false, "", 0},
  };
  for (const auto& c : cases) {
    // These start values differ from the defaults "" and 0, so a failed call that clears or half
    // fills its results is caught, not only one that returns the wrong bool.
    std::string host = "unset";
    uint16_t port = 7;
    EXPECT_EQ(SplitAddress(c.text, host, port), c.ok) << c.text;
    EXPECT_EQ(host, c.ok ? c.host : "unset") << c.text;
    EXPECT_EQ(port, c.ok ? c.port : 7) << c.text;
  }
}

TEST(ParseOptions, CharsetFromTheEnvironment) {
  for (const char* utf8 : {"utf-8", "UTF-8", "utf8"}) {
    EXPECT_TRUE(ParseOptions({"N1"}, utf8).utf8) << utf8;
  }
  // "" stands for a variable that is set but empty, which differs from nullptr and must not turn
  // UTF-8 on.
  for (const char* other : {"", "cp437", "utf-16"}) {
    EXPECT_FALSE(ParseOptions({"N1"}, other).utf8) << other;
  }
}

TEST(HelpText, ShowsUsageEveryOptionAndTheDocs) {
  const std::string help = HelpText("/usr/share/doc/quarn/");
  // rfind with position 0 can match only at the very start, so the usage line has to come first.
  EXPECT_EQ(help.rfind("usage: quarn [OPTIONS] N<node> '#<home directory>'\n", 0), 0u);
  for (const char* option :
       {"--help", "--version", "--dropfile PATH", "--stdio", "--utf8", "--try DIR", "--keep",
        "--record FILE", "--replay FILE", "--check", "--inside", "--clear-inside NAME",
        "--node-dir DIR", "--connect HOST:PORT", "--raw"}) {
    // The line break and two blanks tie the match to the start of an option's own line; a mention
    // inside another description does not count.
    const size_t at = help.find(std::string("\n  ") + option);
    // A fatal check, because the next step indexes the text with this position.
    ASSERT_NE(at, std::string::npos) << option;
    // Skips the three characters "\n  " and the option itself. What follows must be a blank or the
    // line's end, so "--try DIR" is not satisfied by a longer word such as "--try DIRECTORY".
    const char after = help[at + 3 + std::string(option).size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << option;
  }
  EXPECT_NE(help.find("man quarn"), std::string::npos);
  for (const char* named : {"igmcheck", "sysop.md", "igm-authors.md"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
  EXPECT_NE(help.find("/usr/share/doc/quarn/"), std::string::npos);
  size_t start = 0;
  // Measures each line without its line break, so 79 characters pass and 80 fail. Text after the
  // last line break would go unmeasured.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  EXPECT_EQ(VersionText("1.1.0 git abc"), "quarn 1.1b (build 1.1.0 git abc)\n");
}

}  // namespace
}  // namespace quarn::cli
