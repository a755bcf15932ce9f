/*
 * Builds the bytes of a whole fixture installation and puts them into the given MemFiles, in three
 * groups: node, data and home files. The files refer to each other by text: the board name in
 * MODEM.CFG appears again in NAMELIST.DAT beside the player name Johnny, and that name is in the
 * second PLAYERS.DAT record. InstallationOptions changes the modem line, the minutes left and the
 * script bodies, while the rest comes out the same on each call.
 */
#include "support/installation.h"

#include <string_view>

#include "hostdata/playerrecord.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::support {
namespace {

constexpr std::string_view kBoardName = "Board Caller";

std::string Home(std::string_view name) { return kHome + std::string(name); }
std::string Data(std::string_view name) { return kData + std::string(name); }

// Stuff.Dat: fourteen tables of 170 items, one item per line; names "T<t>N<i>",
// numbers t * 1000 + i.
std::string StuffDat() {
  // Entry 0 is a placeholder, so that a table number is the index of its own count. The counts add
  // up to 170: four of 13, seven of 12, then 11, 12 and 11.
  constexpr int kCounts[15] = {0, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 11, 12, 11};
  std::string text;
  for (int table = 1; table <= 14; ++table) {
    // Tables 1 to 4 are numbered from 0 and the later ones from 1: table 1 runs from T1N0 to
    // T1N12, table 5 from 5001 to 5012.
    const int first = table <= 4 ? 0 : 1;
    for (int i = first; i < first + kCounts[table]; ++i) {
      const bool names = table <= 4 || table == 14;
      text += names ? "T" + std::to_string(table) + "N" + std::to_string(i)
                    : std::to_string(table * 1000 + i);
      text += "\r\n";
    }
  }
  return text;
}

struct PlayerTexts {
  std::string_view name, money, bank, sex, letters, hitPoints, experience, level, fights;
};

std::string PlayerRecordBytes(const PlayerTexts& p) {
  using namespace hostdata;
  std::string extension(static_cast<size_t>(kExtension.width), ' ');
  extension.replace(kLastTripDayAt, 2, "01");  // a day long past: the daily reset runs
  // The fields are joined in column order without separators, so one wrong width shifts every
  // field after it. The letters are not padded and must be exactly two characters, one for each of
  // their columns.
  std::string record = PadRight(p.name, kName.width) + PadRight(p.money, kMoney.width) +
                       PadRight(p.bank, kBank.width) + PadRight(p.sex, kSex.width) +
                       PadRight("h33", kHostData33.width) + PadRight("", kMarker.width) +
                       std::string(p.letters) + PadRight(p.hitPoints, kHitPoints.width) +
                       PadRight(p.experience, kExperience.width) + PadRight(p.level, kLevel.width) +
                       PadRight("host77", kHostData77.width) + PadRight(p.fights, kFights.width) +
                       "5" + PadRight("9", kHostData90.width) +
                       PadRight("Wanderer", kRecordTextD.width) +
                       PadRight("host103", kHostData103.width) + extension;
  return PadRight(record, kRecordLength);
}

std::string HostConfig() {
  // Each value fills one 80-byte record, so its place in the list fixes its offset: the news path
  // starts at byte 80, the last value at byte 400.
  const std::string values[] = {"Quarn Test Board", Data("NEWS.TXT"), "host record 3",
                                "host record 4",    "host record 5",  Data("")};
  std::string records;
  for (const std::string& value : values) records += PadRight(value, 80);
  return records;
}

void WriteNodeFiles(platform::MemFiles& files, const InstallationOptions& options) {
  files.Put("ZORVANE.CFG", HostConfig());
  files.Put("MODEM.CFG", std::string(kBoardName) + (options.remote ? "\r\n1,0,8,0,1,0,0,1,19200\r\n"
                                                                   : "\r\n0,0,8,0,1,0,0,0,0\r\n"));
  files.Put("TimeLeft.0", " " + std::to_string(options.minutesLeft) + " \r\n 0 \r\n");
}

void WriteDataFiles(platform::MemFiles& files) {
  // The caller's entry has blanks around its tilde and the other two have none, so both spellings
  // are present.
  files.Put(Data("NAMELIST.DAT"),
            "Alice Board~Alice\r\n" + std::string(kBoardName) + " ~ Johnny\r\nBob Board~Bob\r\n");
  files.Put(kPlayersFile, PlayersBytes());
  files.Put(Data("Stuff.Dat"), StuffDat());
  files.Put(Data("NEWS.TXT"), "The news of the realm\r\n");
}

void WriteHomeFiles(platform::MemFiles& files, const InstallationOptions& options) {
  files.Put(Home("QuarnIgm.Cfg"), "Quarn settings\r\nreserved\r\n3\r\n");
  files.Put(Home("IGMLIST.DAT"), "FLOOR1\r\nFLOOR2\r\n");
  files.Put(Home("igmlist.txt"), "ZORVANE IGM SCRIPT: ELEVATOR\r\n" + options.elevatorBody);
  for (const char* n : {"1", "2", "4"}) {
    files.Put(Home(std::string("QUARN") + n + ".ANS"), std::string("`!Information ") + n + "\r\n");
  }
  // The base names FLOOR1 and FLOOR2 repeat the entries of IGMLIST.DAT, and the third line names
  // the script file with the floor's body.
  files.Put(Home("FLOOR1.ZOR"), "Zorvane IGM Script\r\n`!The Host Floor\r\nFLOOR1.IGM\r\n");
  files.Put(Home("FLOOR1.IGM"), std::string(kFloorHeader) + "\r\n" + options.igmBody);
  files.Put(Home("FLOOR2.LOR"), "Lord IGM Script\r\n`!The Lord Floor\r\nFLOOR2.IGM\r\n");
  files.Put(Home("FLOOR2.IGM"), std::string(kLordFloorHeader) + "\r\n" + options.lordBody);
  files.Put(Home("HELPER.IGM"), std::string(kFloorHeader) +
                                    "\r\n`3Helper says |A has |F gold.\r\n/VAL1+1\r\n/UNLOAD\r\n");
}

}  // namespace

std::string PlayersBytes() {
  // Johnny must stay second to agree with kCallerRecord; with records of 240 bytes, his starts at
  // byte 240.
  return PlayerRecordBytes({"Alice", "77", "10", "F", "BC", "20", "300", "2", "5"}) +
         PlayerRecordBytes({"Johnny", "1000", "500", "M", "BC", "50", "1200", "3", "10"}) +
         PlayerRecordBytes({"Bob", "5", "0", "M", "DE", "80", "9000", "7", "3"});
}

void WriteInstallation(platform::MemFiles& files, const InstallationOptions& options) {
  WriteNodeFiles(files, options);
  WriteDataFiles(files);
  WriteHomeFiles(files, options);
}

}  // namespace quarn::support
