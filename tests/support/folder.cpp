/*
 * Builds a throwaway installation on disk and puts a file layer over the real one that can be told
 * to fail. The constructor makes a uniquely named root, creates its three folders and writes the
 * fixture with plain streams; the destructor deletes the tree. Code under test goes through
 * `files`, whose text writes and record writes draw on one allowance per file name, while the
 * folder's own Write and Read bypass that layer. A test can therefore arm a failure and still
 * prepare or inspect files directly. The static builders turn field values into the bytes the
 * fixture stores.
 */
#include "support/folder.h"

#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <utility>

#include "hostdata/playerrecord.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::support {
namespace fs = std::filesystem;

namespace {

// The last component of a DOS or Linux path, upper-cased: how FaultyFiles
// recognises a file whatever spelling the code under test uses.
std::string FileKey(const std::string& path) {
  // "C:\DATA\Players.dat" and "../data/PLAYERS.DAT" both give "PLAYERS.DAT". Files of the same
  // name in different folders therefore share one key, and so one failure setting.
  const size_t cut = path.find_last_of("/\\");
  return UpperAscii(cut == std::string::npos ? path : path.substr(cut + 1));
}

// Passes reads straight through and charges each record write to the FaultyFiles that opened it.
// It keeps a reference to that object, so it must not outlive it.
class FaultyRecordFile : public platform::RecordFile {
 public:
  FaultyRecordFile(std::unique_ptr<platform::RecordFile> real, FaultyFiles& files, std::string path)
      : real_(std::move(real)), files_(files), path_(std::move(path)) {}
  std::string Read(int64_t n) override { return real_->Read(n); }
  bool LastReadPastEnd() const override { return real_->LastReadPastEnd(); }
  size_t ReadBlock(int64_t first, int64_t count, char* into) override {
    return real_->ReadBlock(first, count, into);
  }
  void Write(int64_t n, std::string_view bytes) override {
    // Counted first, so a refused write throws before the real file is touched.
    files_.CountWrite(path_);
    real_->Write(n, bytes);
  }

 private:
  std::unique_ptr<platform::RecordFile> real_;
  FaultyFiles& files_;
  std::string path_;
};

// Throws when the folder cannot be created at all, so the loop repeats only on a name already
// taken.
fs::path MakeTempRoot() {
  std::random_device device;
  std::mt19937_64 generator(device());
  for (;;) {
    std::ostringstream name;
    name << "quarn-visit-" << std::hex << generator();
    const fs::path root = fs::temp_directory_path() / name.str();
    // False means the name already exists; using that folder would mix two fixtures, and the
    // destructor would delete the other one's files.
    if (fs::create_directory(root)) return root;
  }
}

constexpr const char* kElevatorScript =
    "ZORVANE IGM SCRIPT: ELEVATOR\r\n"
    "`2Welcome to the test elevator.\r\n"
    "`71 `3- The Test IGM\r\n"
    "`72 `3- The Lord IGM\r\n";

}  // namespace

std::unique_ptr<platform::TextReader> FaultyFiles::OpenText(const std::string& path) {
  // Text opening alone is affected: OpenRecords, CanOpen and ReadBytes ignore this set.
  if (memoryShort_.count(FileKey(path)) != 0) throw std::bad_alloc();
  return real_.OpenText(path);
}

std::unique_ptr<platform::RecordFile> FaultyFiles::OpenRecords(const std::string& path,
                                                               int recordLength,
                                                               platform::RecordAccess access) {
  // Opening costs nothing from the write allowance; the wrapper charges each Write later.
  return std::make_unique<FaultyRecordFile>(real_.OpenRecords(path, recordLength, access), *this,
                                            path);
}

void FaultyFiles::WriteText(const std::string& path, std::string_view bytes) {
  CountWrite(path);
  real_.WriteText(path, bytes);
}

void FaultyFiles::AppendText(const std::string& path, std::string_view bytes) {
  CountWrite(path);
  real_.AppendText(path, bytes);
}

void FaultyFiles::RunOutOfMemoryReading(const std::string& fileName) {
  memoryShort_.insert(FileKey(fileName));
}

void FaultyFiles::FailWrites(const std::string& fileName, int allowed) {
  // A second call for the same name replaces what was left of the earlier allowance.
  allowedWrites_[FileKey(fileName)] = allowed;
}

// A name without an entry is unlimited. With an allowance of 2, two writes lower it to 1 and 0,
// the third throws, and so does each later one, because the count stays at 0.
void FaultyFiles::CountWrite(const std::string& path) {
  const auto found = allowedWrites_.find(FileKey(path));
  if (found == allowedWrites_.end()) return;
  if (found->second <= 0) throw Fault("test: writing " + path + " fails");
  --found->second;
}

std::string PlayerFields::Extension(std::string_view trips, std::string_view day) {
  std::string area;
  for (int i = 0; i < hostdata::kExtension.width; ++i) {
    // Letters with a CP437 graphics byte every seventh place.
    area += i % 7 == 3 ? static_cast<char>(0xb0 + i % 16) : static_cast<char>('a' + i % 26);
  }
  // Both texts are padded to the two characters they replace, so "5" goes in as "5 " and nothing
  // behind it shifts.
  area.replace(hostdata::kTripsUsedAt, 2, PadRight(trips, 2));
  area.replace(hostdata::kLastTripDayAt, 2, PadRight(day, 2));
  return area;
}

// `files` is given the node path before that folder exists, so nothing may use it until the loop
// below has run. The folders must also precede WriteFixture, as an output stream does not create
// them.
InstallationFolder::InstallationFolder() : root_(MakeTempRoot()), files((root_ / "node").string()) {
  for (const char* folder : {"node", "home", "data"}) fs::create_directory(root_ / folder);
  WriteFixture();
}

InstallationFolder::~InstallationFolder() {
  // The error code overload keeps a failed deletion from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string InstallationFolder::CommandLine() const {
  return "N0 #" + (root_ / "home").string() + "/";
}

// The spelling is used as given, so on a case-sensitive file system tests must write
// "data/Stuff.Dat" exactly so.
fs::path InstallationFolder::Path(const std::string& relative) const { return root_ / relative; }

void InstallationFolder::Write(const std::string& relative, std::string_view bytes) {
  std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void InstallationFolder::Remove(const std::string& relative) { fs::remove(Path(relative)); }

bool InstallationFolder::Exists(const std::string& relative) const {
  return fs::exists(Path(relative));
}

std::string InstallationFolder::Read(const std::string& relative) const {
  std::error_code error;
  const auto size = fs::file_size(Path(relative), error);
  // A missing file and an empty one both read as ""; Exists tells them apart.
  if (error) return "";
  std::string bytes(size, '\0');
  std::ifstream in(Path(relative), std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::string InstallationFolder::PlayerRecordBytes(int n) const {
  const std::string all = Read("data/PLAYERS.DAT");
  // Records lie end to end without separators: with 240-byte records, record 2 starts at byte 240.
  // A number past the end gives "".
  const size_t at = static_cast<size_t>(n - 1) * hostdata::kRecordLength;
  if (at >= all.size()) return "";
  return all.substr(at, hostdata::kRecordLength);
}

std::string InstallationFolder::BuildPlayerRecord(const PlayerFields& f) {
  using namespace hostdata;
  std::string record =
      PadRight(f.name, kName.width) + PadRight(f.money, kMoney.width) +
      PadRight(f.bank, kBank.width) + PadRight(f.sex, kSex.width) +
      PadRight(f.hostData33, kHostData33.width) + PadRight(f.marker, kMarker.width) +
      PadRight(f.letterI, kLetterI.width) + PadRight(f.letterJ, kLetterJ.width) +
      PadRight(f.hitPoints, kHitPoints.width) + PadRight(f.experience, kExperience.width) +
      PadRight(f.level, kLevel.width) + PadRight(f.hostData77, kHostData77.width) +
      PadRight(f.fights, kFights.width) + PadRight(f.hostData89, kHostData89.width) +
      PadRight(f.hostData90, kHostData90.width) + PadRight(f.recordTextD, kRecordTextD.width) +
      PadRight(f.hostData103, kHostData103.width) + PadRight(f.extension, kExtension.width);
  // The tail fills whatever the fields before it leave, which brings the record to its full
  // length.
  return record + PadRight(f.tail, kRecordLength - static_cast<int>(record.size()));
}

std::string InstallationFolder::BuildHostConfig(const std::vector<std::string>& values) {
  std::string records;
  for (const std::string& value : values) records += PadRight(value, 80);
  return records;
}

// The counts add up to 170: 52 in tables 1-4, 84 in 5-11, then 11, 12 and 11. A smaller `items`
// cuts the text off mid-table, so 54 ends with "5001,5002," and no line break.
std::string InstallationFolder::BuildStuffDat(int items) {
  // Tables 1-4 one item per line, the number tables one table per line, table
  // 14 all on one line: the reader must not care where lines break.
  constexpr int kCounts[15] = {0, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 11, 12, 11};
  std::string text;
  int written = 0;
  for (int table = 1; table <= 14 && written < items; ++table) {
    // Tables 1-4 count from 0 (0 to 12), the others from 1 (table 5: 1 to 12).
    const int first = table <= 4 ? 0 : 1;
    for (int i = first; i < first + kCounts[table] && written < items; ++i, ++written) {
      const bool names = table <= 4 || table == 14;
      std::string item = names ? "T" + std::to_string(table) + "N" + std::to_string(i)
                               : std::to_string(table * 1000 + i);
      // The quotes keep the comma inside the item from reading as a separator.
      if (table == 1 && i == 2) item = "\"Sir, the Bold\"";
      const bool lastOfTable = i == first + kCounts[table] - 1;
      text += item + (table <= 4 || lastOfTable ? "\r\n" : ",");
    }
  }
  return text;
}

// Any number other than 1 and 3 gets the plain PlayerFields defaults, which is how player 2 comes
// to be "Johnny".
PlayerFields InstallationFolder::DefaultPlayer(int n) {
  PlayerFields fields;
  if (n == 1) {
    fields.name = "Alice";
    fields.money = "77";
    fields.sex = "F";
    fields.extension = PlayerFields::Extension("2 ", "15");
  } else if (n == 3) {
    fields.name = "Bob";
    fields.level = "7";
    fields.extension = PlayerFields::Extension("  ", "03");
  }
  return fields;
}

void InstallationFolder::WritePlayers(const std::vector<PlayerFields>& players) {
  std::string bytes;
  for (const PlayerFields& player : players) bytes += BuildPlayerRecord(player);
  Write("data/PLAYERS.DAT", bytes);
}

// Replaces the fixture's MODEM.CFG, so call it before the code under test reads that file.
void InstallationFolder::MakeRemote() {
  Write("node/MODEM.CFG", std::string(kBoardName) + "\r\n1,0,8,0,1,0,0,1,19200\r\n");
}

// The files must agree with each other: the board name in MODEM.CFG leads through NAMELIST.DAT to
// "Johnny", the name in record 2.
void InstallationFolder::WriteFixture() {
  const std::string data = (root_ / "data").string() + "/";
  // Each path has to fit an 80-byte record. The news path adds up to 43 characters to the
  // temporary directory's, which leaves 37 for that.
  Write("node/ZORVANE.CFG",
        BuildHostConfig({"Zorvane Test Board", data + "NEWS.TXT", "host record 3", "host record 4",
                         "host record 5", data}));
  Write("node/MODEM.CFG",
        std::string(kBoardName) + "\r\n0\r\n0\r\n8\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n");
  Write("node/TimeLeft.0", " 30 \r\n 0 \r\n");
  Write("data/NAMELIST.DAT",
        "Alice Board~Alice\r\n" + std::string(kBoardName) + " ~ Johnny\r\nBob Board~Bob\r\n");
  WritePlayers({DefaultPlayer(1), DefaultPlayer(2), DefaultPlayer(3)});
  Write("data/Stuff.Dat", BuildStuffDat());
  Write("data/NEWS.TXT", "The news of the realm\r\n");
  Write("home/QuarnIgm.Cfg", "Quarn settings\r\nreserved\r\n3\r\n");
  Write("home/IGMLIST.DAT", "TESTIGM\r\nLORDIGM\r\n");
  Write("home/igmlist.txt", kElevatorScript);
  for (const char* n : {"1", "2", "4"}) {
    Write(std::string("home/QUARN") + n + ".ANS",
          std::string("`!Information screen ") + n + "\r\n");
  }
  Write("home/TESTIGM.ZOR", "Zorvane IGM Script\r\n`!The Test IGM\r\nTESTIGM1.IGM\r\n");
  Write("home/TESTIGM1.IGM", "ZORVANE IGM SCRIPT: TEST\r\n`7Inside the test IGM.\r\n");
  Write("home/LORDIGM.LOR", "Lord IGM Script\r\n`!The Lord IGM\r\nLORDIGM1.IGM\r\n");
  Write("home/LORDIGM1.IGM", "LORD IGM SCRIPT: LTEST\r\n`7Inside the Lord IGM.\r\n");
}

}  // namespace quarn::support
