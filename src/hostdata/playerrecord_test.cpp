/*
 * Tests loading, marking, deriving and saving of player records against a file held in memory.
 * RecordingFiles sits between the session and that file and notes the reads and writes, so a test
 * can check how a result was reached as well as the bytes left behind. Most tests put records in
 * place, call StartVisit for the usual start-up order, change session.player and compare single
 * columns of the saved record. The last group checks the number conversions and BuildRecord
 * without a file.
 */
#include "hostdata/playerrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostdata/state.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"
#include "support/fakes.h"

namespace quarn::hostdata {
namespace {

const char* const kPlayers = "C:\\GAME\\PLAYERS.DAT";

// Forwards to MemFiles and keeps every record write, so a test can see that a
// save is one write of the whole record, and counts the record reads.
class RecordingFiles : public platform::Files {
 public:
  // Holds a reference only, so the inner files must outlive this object.
  explicit RecordingFiles(platform::MemFiles& inner) : inner_(inner) {}
  std::unique_ptr<platform::TextReader> OpenText(const std::string& path) override {
    return inner_.OpenText(path);
  }
  std::unique_ptr<platform::RecordFile> OpenRecords(const std::string& path, int length,
                                                    platform::RecordAccess access) override {
    // Each opened record file is wrapped, so its reads and writes are counted here even though the
    // code under test opens the file anew for each operation.
    return std::make_unique<Recorder>(inner_.OpenRecords(path, length, access), *this);
  }
  bool CanOpen(const std::string& path) override { return inner_.CanOpen(path); }
  bool Unchanged(const std::string& path, const platform::FileStamp& stamp) override {
    return inner_.Unchanged(path, stamp);
  }
  void WriteText(const std::string& path, std::string_view bytes) override {
    inner_.WriteText(path, bytes);
  }
  void AppendText(const std::string& path, std::string_view bytes) override {
    inner_.AppendText(path, bytes);
  }

  struct Written {
    int64_t record;
    size_t size;
  };
  std::vector<Written> writes;
  // Reads asked of record files, and the records they covered.
  int reads = 0;
  int64_t recordsRead = 0;

 private:
  class Recorder : public platform::RecordFile {
   public:
    Recorder(std::unique_ptr<platform::RecordFile> file, RecordingFiles& files)
        : file_(std::move(file)), files_(files) {}
    std::string Read(int64_t n) override {
      ++files_.reads;
      // A single read adds one to both counters; a block read adds one to reads but its full
      // record count to recordsRead.
      ++files_.recordsRead;
      return file_->Read(n);
    }
    bool LastReadPastEnd() const override { return file_->LastReadPastEnd(); }
    size_t ReadBlock(int64_t first, int64_t count, char* into) override {
      ++files_.reads;
      // Counts the records asked for, including those of a last block that reach past the end of
      // the file.
      files_.recordsRead += count;
      return file_->ReadBlock(first, count, into);
    }
    void Write(int64_t n, std::string_view bytes) override {
      // Noted before the write is passed on, so an attempt that throws is recorded as well.
      files_.writes.push_back({n, bytes.size()});
      file_->Write(n, bytes);
    }

   private:
    std::unique_ptr<platform::RecordFile> file_;
    RecordingFiles& files_;
  };
  platform::MemFiles& inner_;
};

// Padding to the full width keeps the replacement as long as the column, so the columns behind it
// stay in place.
void SetColumn(std::string& record, Column column, std::string_view text) {
  record.replace(static_cast<size_t>(column.offset), static_cast<size_t>(column.width),
                 PadRight(text, column.width));
}

// A record whose host-game columns hold bytes a careless writer would lose:
// zero bytes (also trailing), tabs, CP437 bytes above 127, inner blanks.
std::string SampleRecord(const std::string& name) {
  // Any byte that no column sets stays "?", which would show up in a comparison.
  std::string record(kRecordLength, '?');
  SetColumn(record, kName, name);
  SetColumn(record, kMoney, "0012");
  SetColumn(record, kBank, "500");
  SetColumn(record, kSex, "m");
  // Three bytes with a zero byte at the end; the explicit length keeps it, and the padding adds
  // one blank to fill the four.
  SetColumn(record, kHostData33, std::string("\x01\xb0\0", 3));
  // Exactly 20 characters. Position 12 is the blank before "lmnop", so the sample starts unmarked,
  // and the "x" at the end is what a save replaces with "|".
  SetColumn(record, kMarker, std::string("abc\tdefghijk lmnop\0x", 20));
  SetColumn(record, kLetterI, "c");
  SetColumn(record, kLetterJ, "L");
  SetColumn(record, kHitPoints, "45");
  SetColumn(record, kExperience, "1200");
  SetColumn(record, kLevel, "3");
  SetColumn(record, kHostData77, "a b\xfe");
  SetColumn(record, kFights, "12");
  SetColumn(record, kHostData89, "7");
  SetColumn(record, kHostData90, std::string("\0\0\0", 3));
  SetColumn(record, kRecordTextD, "Warlord");
  SetColumn(record, kHostData103, "x\x81y");
  std::string extension;
  // Since 37 is odd, the 128 values are all different, so a shifted or swapped byte in the
  // extension area cannot go unnoticed.
  for (int i = 0; i < kExtension.width; ++i) extension += static_cast<char>(i * 37 % 256);
  // Four characters for two neighbouring fields: "7 " is the trips used and "14" the day of the
  // last trip.
  extension.replace(kTripsUsedAt, 4, "7 14");
  SetColumn(record, kExtension, extension);
  // Bytes other than blanks, so a test can see that a save writes the two closing blanks.
  record.replace(238, 2, "XY");
  return record;
}

std::string Blank(int length) { return std::string(static_cast<size_t>(length), ' '); }

class PlayerFile : public ::testing::Test {
 protected:
  PlayerFile() {
    session.platform.files = &files;
    session.host.dataDirectory = "C:\\GAME\\";
  }
  void PutRecords(const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += r;
    // Puts the whole file in place at once, so a test can also use it in mid-visit to play another
    // program's change.
    mem.Put(kPlayers, bytes);
  }
  std::string FileRecord(int n) const {
    return mem.Get(kPlayers).substr(static_cast<size_t>(n - 1) * kRecordLength, kRecordLength);
  }
  // The start-up order: load, mark and save, derive.
  void StartVisit(const std::string& name) {
    session.player.playerName = name;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(LoadPlayerRecord(session));
    MarkInProgram(session);
    DerivePlayerNumbers(session);
  }

  platform::MemFiles mem;
  // Declared after mem because it is built from a reference to it.
  RecordingFiles files{mem};
  DoorSession session;
};

// Compares the whole record with the original after the few intended changes, so a change to any
// other column fails the test. The neighbour's record is checked as well.
TEST_F(PlayerFile, UnusedColumnsComeBackByteForByte) {
  const std::string original = SampleRecord("Zed");
  PutRecords({SampleRecord("Ann"), original});
  StartVisit("Zed");

  std::string expected = original;
  expected[31] = 'M';  // sex letter upper-cased at load
  expected[48] = '+';  // in-program marker
  expected[55] = '|';  // last character of the marker field
  expected.replace(238, 2, "  ");
  // The name letter is still "c" here: the marking save runs before DerivePlayerNumbers, which is
  // what upper-cases it.
  EXPECT_EQ(FileRecord(2), expected);
  EXPECT_EQ(FileRecord(1), SampleRecord("Ann"));
  ASSERT_EQ(files.writes.size(), 1u);
  EXPECT_EQ(files.writes[0].record, 2);
  EXPECT_EQ(files.writes[0].size, static_cast<size_t>(kRecordLength));

  // After DerivePlayerNumbers the name letters are written upper-cased too.
  ClearInProgram(session);
  SavePlayerRecord(session);
  expected[48] = ' ';
  expected[56] = 'C';
  EXPECT_EQ(FileRecord(2), expected);
  EXPECT_EQ(files.writes.size(), 2u);
}

TEST_F(PlayerFile, FoundOnceInBlocksThenReadWhereItIs) {
  std::vector<std::string> records;
  for (int i = 1; i < 2000; ++i) records.push_back(SampleRecord("P" + std::to_string(i)));
  records.push_back(SampleRecord("Zed"));
  PutRecords(records);
  StartVisit("Zed");  // the load's scan and the marking save
  // The 2000 records take four blocks of 512 for the load; the marking save then adds one read of
  // record 2000, which makes five.
  EXPECT_LE(files.reads, 5);
  ASSERT_EQ(files.writes.size(), 1u);
  EXPECT_EQ(files.writes[0].record, 2000);

  const int before = files.reads;
  SavePlayerRecord(session);
  // One read confirms that record 2000 still holds the name, and no scan follows.
  EXPECT_EQ(files.reads, before + 1);
  EXPECT_EQ(files.writes.back().record, 2000);

  // Another program moved the records: the save finds the caller again.
  std::swap(records[4], records[1999]);
  PutRecords(records);
  SavePlayerRecord(session);
  EXPECT_EQ(files.writes.back().record, 5);
  EXPECT_EQ(FileRecord(2000), SampleRecord("P5"));
  EXPECT_EQ(FileRecord(5).substr(0, 3), "Zed");
}

TEST_F(PlayerFile, NumbersAndIndexesDerivedFromTheTexts) {
  PutRecords({SampleRecord("Zed")});
  // The lower-case name still finds "Zed", since both sides are compared in upper case.
  StartVisit("zed");
  const PlayerRecord& p = session.player;
  EXPECT_EQ(p.moneyOnHand.value, 12);
  // Deriving fills the value and leaves the text alone, leading zeros included.
  EXPECT_EQ(p.moneyOnHand.text, "0012");
  EXPECT_EQ(p.moneyInBank.value, 500);
  EXPECT_EQ(p.hitPoints.value, 45);
  EXPECT_EQ(p.experience.value, 1200);
  EXPECT_EQ(p.fights.value, 12);
  EXPECT_EQ(p.level, 3);
  // The sample's lower-case "c" counts as "C", the third letter; "L" is the twelfth and the last
  // one accepted.
  EXPECT_EQ(p.nameIndexI, 3);
  EXPECT_EQ(p.nameIndexJ, 12);
  EXPECT_EQ(p.tripsUsedToday, 7);
  EXPECT_EQ(p.lastTripDay, 14);
  EXPECT_EQ(p.recordTextD, "Warlord");
  EXPECT_TRUE(p.recordLoaded);
}

TEST_F(PlayerFile, NameIsMatchedUpperCasedAtLoadAndSave) {
  PutRecords({SampleRecord("ANN"), SampleRecord("Bob"), SampleRecord("bob")});
  StartVisit("BOB");
  // Records 2 and 3 both match in upper case, and the first of them wins.
  EXPECT_EQ(files.writes.at(0).record, 2);
  // The name column takes the spelling of the name list.
  EXPECT_EQ(FileRecord(2).substr(0, 15), PadRight("BOB", 15));
  EXPECT_EQ(FileRecord(3), SampleRecord("bob"));
  EXPECT_EQ(FindPlayerRecord(session, "bOb"), 2);
  // The whole name must match; a shorter one that merely begins it does not.
  EXPECT_EQ(FindPlayerRecord(session, "Bo"), std::nullopt);
}

TEST_F(PlayerFile, EndOfRecordsByteStopsTheSearch) {
  const struct {
    unsigned char firstByte;
    bool ends;
  } cases[] = {{0, true},   {31, true},   {129, true}, {255, true},
               {32, false}, {128, false}, {'A', false}};
  for (const auto& c : cases) {
    std::vector<std::string> records;
    for (int n = 1; n <= 9; ++n) records.push_back(SampleRecord("P" + std::to_string(n)));
    // Only the first byte changes, and record 4 is not the one searched for, so the result shows
    // just whether the scan goes past it to P9.
    records[3][0] = static_cast<char>(c.firstByte);  // record 4
    PutRecords(records);
    EXPECT_EQ(FindPlayerRecord(session, "P9").has_value(), !c.ends) << int(c.firstByte);
    // P3 lies before the altered record, so it is found in each case.
    EXPECT_EQ(FindPlayerRecord(session, "P3"), 3);
    session.player.playerName = "P9";
    EXPECT_EQ(LoadPlayerRecord(session), !c.ends) << int(c.firstByte);
  }
  EXPECT_EQ(FindPlayerRecord(session, "Nobody"), std::nullopt);
}

TEST_F(PlayerFile, SaveWritesNothingWhenNotLoadedOrNoLongerFound) {
  PutRecords({SampleRecord("Ann"), SampleRecord("Zed")});
  session.player.playerName = "Zed";
  ASSERT_TRUE(LoadPlayerRecord(session));
  SavePlayerRecord(session);  // RecordLoaded still 0
  EXPECT_TRUE(files.writes.empty());

  MarkInProgram(session);
  // Another program renames the record during the visit.
  std::string bytes = mem.Get(kPlayers);
  // Record 2 begins at byte 240, so this turns its "Zed" into "Max".
  bytes.replace(kRecordLength, 3, "Max");
  mem.Put(kPlayers, bytes);
  SavePlayerRecord(session);
  // The one write is the marking save. The last save finds "Max" under the remembered number,
  // scans without a hit and writes nothing.
  EXPECT_EQ(files.writes.size(), 1u);
  EXPECT_EQ(mem.Get(kPlayers), bytes);
}

TEST_F(PlayerFile, MissingFileIsCreatedEmptyAndMatchesNothing) {
  session.player.playerName = "Zed";
  EXPECT_FALSE(LoadPlayerRecord(session));
  // Loading asks for read-write access first, and that open creates the file.
  EXPECT_TRUE(mem.Exists(kPlayers));
  EXPECT_EQ(mem.Get(kPlayers), "");
}

TEST_F(PlayerFile, ReadOnlyFileLoadsButTheFirstSaveFaults) {
  PutRecords({SampleRecord("Zed")});
  mem.MakeReadOnly(kPlayers);
  session.player.playerName = "Zed";
  // The load falls back to reading when writing is refused; a save asks for read-write with no
  // fallback, so it throws.
  ASSERT_TRUE(LoadPlayerRecord(session));
  EXPECT_THROW(MarkInProgram(session), Fault);
  EXPECT_EQ(mem.Get(kPlayers), SampleRecord("Zed"));
}

// Level is saved from its number, so "2.5" is rounded to the even 2 and written as "2 ". Fights is
// saved from its text, so "07" keeps its zero. Texts that do not read above 0 become "0" in fights
// and in column 89.
TEST_F(PlayerFile, ColumnsNormalisedAtLoad) {
  const struct {
    std::string level, fights, column89;
    int16_t levelValue;
    std::string fightsText, column89Text;
  } cases[] = {
      {"0", "-3", "x", 0, "0", "0"},
      {"", "", " ", 0, "0", "0"},
      {"12", "5", "5", 12, "5", "5"},
      {"2.5", "07", "-", 2, "07", "0"},
  };
  for (const auto& c : cases) {
    std::string record = SampleRecord("Zed");
    SetColumn(record, kLevel, c.level);
    SetColumn(record, kFights, c.fights);
    SetColumn(record, kHostData89, c.column89);
    PutRecords({record});
    // A fresh player, so that no text or number from the case before can pass for a loaded one.
    session.player = PlayerRecord{};
    StartVisit("Zed");
    EXPECT_EQ(session.player.level, c.levelValue) << c.level;
    EXPECT_EQ(session.player.fights.text, c.fightsText) << c.fights;
    EXPECT_EQ(session.player.hostData89, c.column89Text) << c.column89;
    const std::string saved = FileRecord(1);
    EXPECT_EQ(saved.substr(74, 2), PadRight(NumberText(c.levelValue), 2));
    // Fights and column 89 lie side by side at bytes 86 to 88, so one comparison covers both.
    EXPECT_EQ(saved.substr(86, 3), PadRight(c.fightsText, 2) + c.column89Text);
  }
}

TEST_F(PlayerFile, LevelZeroSavedAsZeroThenAsRaised) {
  std::string record = SampleRecord("Zed");
  SetColumn(record, kLevel, "");
  PutRecords({record});
  StartVisit("Zed");
  // The blank level column reads as 0, and the marking save already writes that number out.
  EXPECT_EQ(FileRecord(1).substr(74, 2), "0 ");
  session.player.level = 1;
  SavePlayerRecord(session);
  EXPECT_EQ(FileRecord(1).substr(74, 2), "1 ");
}

TEST_F(PlayerFile, TwinKeptAsReadUntilTheNumberIsSet) {
  PutRecords({SampleRecord("Zed")});
  StartVisit("Zed");
  SavePlayerRecord(session);
  EXPECT_EQ(FileRecord(1).substr(15, 8), "0012    ");
  // Adding 0 leaves the value at 12, but Set builds the text anew, so the leading zeros go.
  session.player.moneyOnHand.Set(session.player.moneyOnHand.value + 0);
  SavePlayerRecord(session);
  EXPECT_EQ(FileRecord(1).substr(15, 8), "12      ");
  session.player.moneyInBank.Set(-40);
  SavePlayerRecord(session);
  EXPECT_EQ(FileRecord(1).substr(23, 8), "-40     ");
}

// Sex is upper-cased by the load, the name letter by deriving. "z" is written as "Z" but is beyond
// "L", so its index is 1. Byte 0x84 is outside a to z and comes back unchanged.
TEST_F(PlayerFile, LettersWrittenUpperCased) {
  const struct {
    std::string sex, letterI;
    std::string sexOut, letterOut;
    int16_t index;
  } cases[] = {
      {"f", "z", "F", "Z", 1}, {"F", "a", "F", "A", 1},       {"x", "l", "X", "L", 12},
      {" ", "M", " ", "M", 1}, {"f", "\x84", "F", "\x84", 1},
  };
  for (const auto& c : cases) {
    std::string record = SampleRecord("Zed");
    SetColumn(record, kSex, c.sex);
    SetColumn(record, kLetterI, c.letterI);
    PutRecords({record});
    StartVisit("Zed");
    EXPECT_EQ(session.player.sexLetter, c.sexOut);
    EXPECT_EQ(session.player.nameIndexI, c.index) << c.letterI;
    // A second save is needed to see the name letter in upper case, because StartVisit saves
    // before it derives.
    SavePlayerRecord(session);
    EXPECT_EQ(FileRecord(1).substr(31, 1), c.sexOut);
    EXPECT_EQ(FileRecord(1).substr(56, 1), c.letterOut);
  }
}

// Two blanks read as 0 and become "1 ". From "99" the count goes to 100, which two characters
// cannot hold, so "99" is stored again.
TEST_F(PlayerFile, TripCountRaisedAndStored) {
  const struct {
    std::string stored;
    std::string after;
  } cases[] = {{"7 ", "8 "}, {"9 ", "10"}, {"  ", "1 "}, {"98", "99"}, {"99", "99"}};
  for (const auto& c : cases) {
    std::string record = SampleRecord("Zed");
    record.replace(kExtension.offset + kTripsUsedAt, 2, c.stored);
    PutRecords({record});
    StartVisit("Zed");
    ++session.player.tripsUsedToday;
    StoreTripsUsed(session);
    SavePlayerRecord(session);
    const std::string saved = FileRecord(1);
    EXPECT_EQ(saved.substr(kExtension.offset + kTripsUsedAt, 2), c.after) << c.stored;
    // Only those two characters of the extension area change.
    std::string rest = saved, before = record;
    // Both copies get the same two dots where the count stands, so the comparison covers just the
    // rest of the area.
    rest.replace(kExtension.offset + kTripsUsedAt, 2, "..");
    before.replace(kExtension.offset + kTripsUsedAt, 2, "..");
    EXPECT_EQ(rest.substr(kExtension.offset, kExtension.width),
              before.substr(kExtension.offset, kExtension.width));
  }
}

TEST_F(PlayerFile, WideNumbersAreLimitedToTheColumnNotCut) {
  PutRecords({SampleRecord("Zed")});
  StartVisit("Zed");
  PlayerRecord& p = session.player;
  // Nine digits do not fit the eight of the column, so the save falls back to the value and limits
  // it to 99999999.
  p.experience.Set(200000000);
  // The sign uses one of the eight places, which leaves seven nines.
  p.moneyOnHand.Set(-123456789);
  p.hitPoints.Set(32767);
  p.fights.Set(120);
  p.level = 150;
  SavePlayerRecord(session);
  const std::string saved = FileRecord(1);
  EXPECT_EQ(saved.substr(66, 8), "99999999");
  EXPECT_EQ(saved.substr(15, 8), "-9999999");
  EXPECT_EQ(saved.substr(58, 8), "32767   ");
  EXPECT_EQ(saved.substr(86, 2), "99");
  EXPECT_EQ(saved.substr(74, 2), "99");
  // Width 2 leaves one digit beside the sign, so -12 is limited to -9, while -5 fits and is kept.
  p.level = -12;
  p.fights.Set(-5);
  SavePlayerRecord(session);
  EXPECT_EQ(FileRecord(1).substr(74, 2), "-9");
  EXPECT_EQ(FileRecord(1).substr(86, 2), "-5");
}

// Texts may carry an exponent, marked by "E" or "D", and are limited only after they have been
// read. "3.5" is halfway and goes to the even 4; a text without a number gives 0.
TEST(ColumnNumbers, TextsOutsideTheFieldAreLimitedNotFaulted) {
  EXPECT_EQ(ColumnInt16("99999999"), 32767);
  EXPECT_EQ(ColumnInt16("-99999999"), -32768);
  EXPECT_EQ(ColumnInt32("99999999999"), INT32_MAX);
  EXPECT_EQ(ColumnInt32("1E99"), INT32_MAX);
  EXPECT_EQ(ColumnInt32("-1D99"), INT32_MIN);
  EXPECT_EQ(ColumnInt16("3.5"), 4);
  EXPECT_EQ(ColumnInt16("garbage"), 0);
}

// The pairs stand on both sides of a limit: 99999999 fits width 8 and 100000000 does not. With
// width 1 a negative number has no room for its sign and becomes "0".
TEST(ColumnNumbers, ColumnNumberTextLimitsToTheWidth) {
  const struct {
    int64_t value;
    int width;
    std::string text;
  } cases[] = {{99999999, 8, "99999999"},
               {100000000, 8, "99999999"},
               {-9999999, 8, "-9999999"},
               {-10000000, 8, "-9999999"},
               {100, 2, "99"},
               {-10, 2, "-9"},
               {0, 2, "0"},
               {-3, 1, "0"},
               {12, 1, "9"}};
  for (const auto& c : cases) EXPECT_EQ(ColumnNumberText(c.value, c.width), c.text) << c.value;
}

// The twins' texts are empty and fit their columns, so those stay blank although the values are 0.
// Level has no text that is written, so its number puts "0" at byte 74.
TEST(ColumnNumbers, BuildRecordOfAnEmptyPlayerIsBlankButForTheMarker) {
  const std::string built = BuildRecord(PlayerRecord{});
  ASSERT_EQ(built.size(), static_cast<size_t>(kRecordLength));
  std::string expected = Blank(kRecordLength);
  expected[55] = '|';
  expected.replace(74, 1, "0");
  EXPECT_EQ(built, expected);
}

}  // namespace
}  // namespace quarn::hostdata
