/*
 * Writes variants of Stuff.Dat into a rig's data folder, runs ReadHostTables on them and looks at
 * the tables left in the session. Good files must put each item at its table and index however the
 * lines are broken. Bad ones must throw Fault and leave the session's earlier tables alone.
 */
#include "startup/hosttables.h"

#include <gtest/gtest.h>

#include <string>

#include "hostdata/state.h"
#include "session/fault.h"
#include "support/rig.h"

namespace quarn::startup {
namespace {

using hostdata::HostTables;
using support::InstallationFolder;
using support::Rig;

class HostTablesTest : public ::testing::Test {
 protected:
  // ReadHostTables appends the file name directly to the directory, so the closing slash is
  // needed.
  HostTablesTest() { h.session.host.dataDirectory = h.folder->Path("data").string() + "/"; }
  // Returns a copy, so one result can be compared with that of a later Read on the same session.
  HostTables Read(const std::string& stuff) {
    h.folder->Write("data/Stuff.Dat", stuff);
    ReadHostTables(h.session);
    return h.session.tables;
  }
  Rig h{support::kOnDisk};
};

TEST_F(HostTablesTest, ReadsTheFourteenTablesInFileOrder) {
  const HostTables t = Read(InstallationFolder::BuildStuffDat());
  EXPECT_EQ(t.names[1][0], "T1N0");
  EXPECT_EQ(t.names[1][2], "Sir, the Bold");  // a quoted comma stays in its item
  EXPECT_EQ(t.names[1][3], "T1N3");
  EXPECT_EQ(t.names[3][12], "T3N12");
  EXPECT_EQ(t.names[4][12], "T4N12");
  // The fixture's numbers encode their place as table * 1000 + index, so an item shifted by one
  // shows up at once: 5001 is table 5, index 1.
  EXPECT_EQ(t.numbers[5][1], 5001);
  EXPECT_EQ(t.numbers[6][12], 6012);
  EXPECT_EQ(t.numbers[10][1], 10001);
  EXPECT_EQ(t.numbers[11][12], 11012);
  EXPECT_EQ(t.numbers[12][11], 12011);
  EXPECT_EQ(t.numbers[13][12], 13012);
  EXPECT_EQ(t.table14[1], "T14N1");
  EXPECT_EQ(t.table14[11], "T14N11");
}

TEST_F(HostTablesTest, LineBreaksBetweenItemsDoNotMatter) {
  const std::string lines = InstallationFolder::BuildStuffDat();
  std::string oneLine;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r') continue;
    oneLine += lines[i] == '\n' ? ',' : lines[i];
  }
  // The file's last line break became a comma too and would leave an empty item at the end.
  oneLine.pop_back();
  std::string onePerLine;
  for (char c : oneLine) onePerLine += c == ',' ? std::string("\r\n") : std::string(1, c);
  // The quoted item's comma became a line break above; put it back.
  const std::string quoted = "\"Sir\r\n the Bold\"";
  onePerLine.replace(onePerLine.find(quoted), quoted.size(), "\"Sir, the Bold\"");

  const HostTables byTable = Read(lines);
  for (const std::string& layout : {oneLine, onePerLine}) {
    const HostTables t = Read(layout);
    EXPECT_EQ(t.names, byTable.names);
    EXPECT_EQ(t.numbers, byTable.numbers);
    EXPECT_EQ(t.table14, byTable.table14);
  }
}

TEST_F(HostTablesTest, ItemsPastTheLastAreNotRead) {
  // "9x" is no number, but reading stops after item 170 and never looks at it.
  const HostTables t = Read(InstallationFolder::BuildStuffDat() + "extra,items,9x\r\n");
  EXPECT_EQ(t.table14[11], "T14N11");
}

TEST_F(HostTablesTest, AShortOrGarbledFileIsAFaultAndKeepsNothing) {
  const std::string good = InstallationFolder::BuildStuffDat();
  const std::string table5 = "5001,5002";
  struct Case {
    const char* name;
    std::string stuff;
  };
  // Each call changes a fresh copy of the good file at items 53 and 54, the first numbers after 52
  // names.
  auto with = [&](const std::string& replacement) {
    std::string s = good;
    return s.replace(s.find(table5), table5.size(), replacement);
  };
  const Case cases[] = {
      {"169 items", InstallationFolder::BuildStuffDat(169)},
      {"no items", ""},
      {"letters in a number", with("50x1,5002")},
      {"a number with a point", with("5001.5,5002")},
      {"a number beyond 32 bits", with("2147483648,5002")},
      {"an empty number", with(",5002")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This slot is item 76. With 169 items the reader has already parsed a value for it when item
    // 170 fails, so -7 survives only because the tables are moved into the session after the last
    // item.
    h.session.tables.numbers[6][12] = -7;
    h.folder->Write("data/Stuff.Dat", c.stuff);
    EXPECT_THROW(ReadHostTables(h.session), Fault);
    EXPECT_EQ(h.session.tables.numbers[6][12], -7);
  }
  h.folder->Remove("data/Stuff.Dat");
  EXPECT_THROW(ReadHostTables(h.session), Fault);
}

TEST_F(HostTablesTest, NumbersSpanTheSigned32BitRange) {
  std::string stuff = InstallationFolder::BuildStuffDat();
  // The two ends of the range must be accepted; the fault test above refuses 2147483648, one more
  // than the upper end.
  stuff.replace(stuff.find("5001,5002"), 9, "-2147483648,2147483647");
  const HostTables t = Read(stuff);
  EXPECT_EQ(t.numbers[5][1], -2147483648LL);
  EXPECT_EQ(t.numbers[5][2], 2147483647);
}

}  // namespace
}  // namespace quarn::startup
