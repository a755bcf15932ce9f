/*
 * Checks ReadOnlyFiles against files in memory: what is read must come through, what is written
 * must appear in wouldWrite() and nowhere in the inner files, and texts held in memory must win
 * over files of the same name.
 */
#include "cli/readonlyfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "session/fault.h"
#include "support/fakes.h"

namespace quarn::cli {
namespace {

using platform::RecordAccess;

TEST(ReadOnlyFiles, ReadsThroughAndWritesNothing) {
  platform::MemFiles inner;
  // One record of 240 bytes, so Read(1) below returns the whole file.
  inner.Put("DATA\\PLAYERS.DAT", std::string(240, 'A'));
  ReadOnlyFiles files(inner);
  EXPECT_EQ(files.OpenRecords("data/players.dat", 240, RecordAccess::kReadWrite)->Read(1),
            std::string(240, 'A'));
  // A record file a visit would create is missing here, and stays missing.
  EXPECT_THROW(files.OpenRecords("ZORVANE.CFG", 80, RecordAccess::kReadWriteElseRead), Fault);
  EXPECT_FALSE(inner.Exists("ZORVANE.CFG"));
  // Opening with kReadWrite succeeds; the Fault is due from Write, since the file was opened
  // read-only underneath.
  EXPECT_THROW(files.OpenRecords("DATA\\PLAYERS.DAT", 240, RecordAccess::kReadWrite)
                   ->Write(1, std::string(240, 'B')),
               Fault);
  files.WriteText("HOME\\QuarnIGM.Cfg", "3\r\n");
  files.AppendText("HOME\\QUARN.LOG", "line\n");
  const platform::TextFile set[] = {{"MODEM.1", "x"}};
  files.WriteTextsWhole(set);
  EXPECT_EQ(files.wouldWrite(),
            (std::vector<std::string>{"HOME\\QuarnIGM.Cfg", "HOME\\QUARN.LOG", "MODEM.1"}));
  EXPECT_FALSE(inner.Exists("HOME\\QuarnIGM.Cfg") || inner.Exists("HOME\\QUARN.LOG") ||
               inner.Exists("MODEM.1"));
  EXPECT_EQ(inner.Get("DATA\\PLAYERS.DAT"), std::string(240, 'A'));
}

TEST(ReadOnlyFiles, ServesTheTextsHeldInMemoryUnderTheirNames) {
  platform::MemFiles inner;
  inner.Put("MODEM.1", "on disk\r\n");
  // MODEM.1 is both on disk and in memory, TimeLeft.1 in memory only.
  ReadOnlyFiles files(inner, {{"MODEM.1", "in memory\r\n"}, {"TimeLeft.1", " 5 \r\n 0 \r\n"}});
  EXPECT_EQ(files.OpenText("modem.1")->ReadLine(), "in memory");
  EXPECT_TRUE(files.CanOpen("TIMELEFT.1"));
  EXPECT_FALSE(inner.Exists("TimeLeft.1"));
  inner.Put("OTHER.TXT", "from the files\r\n");
  EXPECT_EQ(files.OpenText("OTHER.TXT")->ReadLine(), "from the files");
}

}  // namespace
}  // namespace quarn::cli
