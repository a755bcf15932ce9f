// A fresh temporary installation on disk: node/, home/ and data/ folders
// holding a complete default fixture, read and written through real files that
// can be made to fail. Removed with everything in it when destroyed.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/linux/linux.h"

namespace quarn::support {

// Real files (LinuxFiles) with writes that can be made to fail, the way a full
// disk or a file another program holds would.
class FaultyFiles : public platform::Files {
 public:
  explicit FaultyFiles(std::string baseDirectory) : real_(std::move(baseDirectory)) {}
  std::unique_ptr<platform::TextReader> OpenText(const std::string& path) override;
  std::unique_ptr<platform::RecordFile> OpenRecords(const std::string& path, int recordLength,
                                                    platform::RecordAccess access) override;
  bool CanOpen(const std::string& path) override { return real_.CanOpen(path); }
  bool Unchanged(const std::string& path, const platform::FileStamp& stamp) override {
    return real_.Unchanged(path, stamp);
  }
  void WriteText(const std::string& path, std::string_view bytes) override;
  void AppendText(const std::string& path, std::string_view bytes) override;
  std::string ReadBytes(const std::string& path) override { return real_.ReadBytes(path); }

  // Writes to the file of this name (its last component, any case) succeed
  // `allowed` more times, then throw Fault. Record writes count one each.
  void FailWrites(const std::string& fileName, int allowed = 0);
  // Throws Fault when a write to the path is not allowed any more.
  void CountWrite(const std::string& path);
  // Opening the file of this name for reading throws std::bad_alloc, as a
  // system out of memory would.
  void RunOutOfMemoryReading(const std::string& fileName);

 private:
  platform::LinuxFiles real_;
  std::map<std::string, int> allowedWrites_;
  std::set<std::string> memoryShort_;
};

// The fields of a 240-byte PLAYERS.DAT record, as the column texts. Columns the
// door never interprets get distinctive bytes by default, so a test can see
// that they come back byte for byte.
struct PlayerFields {
  std::string name = "Johnny";
  std::string money = "1000";
  std::string bank = "500";
  std::string sex = "M";
  std::string hostData33 = "h\xb0zx";
  std::string marker = "mk\xb1zdefghijk nopqrs|";  // 13th: in-program marker
  std::string letterI = "B";
  std::string letterJ = "C";
  std::string hitPoints = "50";
  std::string experience = "1200";
  std::string level = "3";
  std::string hostData77 = "H77\xdbwxyzuv";
  std::string fights = "10";
  std::string hostData89 = "5";
  std::string hostData90 = "9\xb2z";
  std::string recordTextD = "Wanderer";
  std::string hostData103 = "h103\xfexyz";
  // 128 characters; characters 100-101 hold TripsUsedToday, 102-103 LastTripDay.
  std::string extension = Extension("1 ", "15");
  std::string tail = "\xc4\xc4";  // columns 239-240, written back as blanks

  // The extension area with the given trips and day texts (2 characters each)
  // and distinctive bytes everywhere else.
  static std::string Extension(std::string_view trips, std::string_view day);
};

class InstallationFolder {
 public:
  InstallationFolder();
  ~InstallationFolder();
  InstallationFolder(const InstallationFolder&) = delete;
  InstallationFolder& operator=(const InstallationFolder&) = delete;

  // "N0 #" + the home folder + "/".
  std::string CommandLine() const;

  // Fixture files, by path relative to the installation root ("data/Stuff.Dat").
  std::filesystem::path Path(const std::string& relative) const;
  void Write(const std::string& relative, std::string_view bytes);
  void Remove(const std::string& relative);
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;  // "" when missing

  // Record n (from 1) of PLAYERS.DAT; the caller is record kCallerRecord.
  std::string PlayerRecordBytes(int n) const;
  std::string CallerRecord() const { return PlayerRecordBytes(kCallerRecord); }

  // Fixture builders.
  static std::string BuildPlayerRecord(const PlayerFields& fields);
  // Six (or more) 80-byte node configuration records, each value blank-padded.
  static std::string BuildHostConfig(const std::vector<std::string>& values);
  // Stuff.Dat: the first `items` of the 170 items of the default tables.
  // Table t, index i holds the text "T<t>N<i>" or the number t * 1000 + i;
  // table 1 entry 2 is the quoted item "Sir, the Bold".
  static std::string BuildStuffDat(int items = 170);
  // The default record of player 1, 2 (the caller) or 3.
  static PlayerFields DefaultPlayer(int n);
  // PLAYERS.DAT made of the given records.
  void WritePlayers(const std::vector<PlayerFields>& players);
  // MODEM.CFG for a remote caller on port 1 through the stdio stand-in of FOSSIL.
  void MakeRemote();

  static constexpr int kCallerRecord = 2;
  static constexpr const char* kBoardName = "John Caller";

 private:
  std::filesystem::path root_;  // first: the files below are based on it

 public:
  // The files of the installation, relative paths from node/.
  FaultyFiles files;

 private:
  void WriteFixture();
};

}  // namespace quarn::support
