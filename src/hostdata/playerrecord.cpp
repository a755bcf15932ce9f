/*
 * Finds the caller's record in the player file by name, unpacks its columns into session.player
 * and packs them again for a single write in place. LoadPlayerRecord fills the texts and
 * recordNumber, MarkInProgram sets recordLoaded and does the first save, and DerivePlayerNumbers
 * then fills the values from the texts. Numbers with a twin are held as text and value together,
 * and the text is what gets written while it fits its column. Loading, finding, listing and saving
 * share one block scan, so they agree on where the records end.
 */
#include "hostdata/playerrecord.h"
#include "hostdata/filenames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "hostdata/state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::hostdata {

namespace {

constexpr int kNameLetterCount = 12;  // "A" to "L"
constexpr int kBuiltLength = 238;     // everything before the two closing blanks

// The record must reach at least to the column's offset, or substr throws; the scan hands out full
// 240-byte records, so this holds for loaded ones.
std::string ColumnOf(const std::string& record, Column column) {
  return record.substr(static_cast<size_t>(column.offset), static_cast<size_t>(column.width));
}

std::string TrimmedColumn(const std::string& record, Column column) {
  return TrimRight(ColumnOf(record, column));
}

// Limiting comes before the cast, because casting a double outside T's range is undefined. Under
// the default rounding mode rint takes a half to the even neighbour: "2.5" gives 2 and "3.5" gives
// 4.
template <typename T>
T ColumnNumber(std::string_view text) {
  double value = LeadingNumber(text);
  value = std::clamp(value, static_cast<double>(std::numeric_limits<T>::min()),
                     static_cast<double>(std::numeric_limits<T>::max()));
  return static_cast<T>(std::rint(value));
}

// Records taken at a time by a scan (120 KiB).
constexpr int64_t kScanBlockRecords = 512;

// The record's name column, trailing blanks removed, upper-cased, is `wanted`
// (already upper-cased).
bool NameMatches(std::string_view record, std::string_view wanted) {
  // Works on the view itself, so a scan over thousands of records makes no string for each name.
  std::string_view name = record.substr(0, static_cast<size_t>(kName.width));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != wanted[i]) return false;
  }
  return true;
}

// Runs the scan of the player file on an open file, a block of records at a time;
// the matching record's number and bytes, or nothing.
// Hands each record the search reads to `visit` (record, number) until visit
// says true (its number is returned) or the search ends (nothing).
std::optional<int64_t> ScanRecords(
    platform::RecordFile& file,
    const std::function<bool(std::string_view record, int64_t n)>& visit) {
  constexpr auto kLength = static_cast<size_t>(kRecordLength);
  // One block reused for the whole scan, never cleared: only what a read fills is looked at.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kScanBlockRecords * kLength);
  // Record numbers start at 1, so the blocks begin at 1, 513, 1025 and so on. The loop has no end
  // condition: the stop test below ends it at the latest on the first record that is not whole.
  for (int64_t first = 1;; first += kScanBlockRecords) {
    const std::string_view block(buffer.get(),
                                 file.ReadBlock(first, kScanBlockRecords, buffer.get()));
    for (int64_t i = 0; i < kScanBlockRecords; ++i) {
      const size_t at = static_cast<size_t>(i) * kLength;
      // A record cut short by the end of the file reads as zero bytes beyond it.
      const bool whole = at + kLength <= block.size();
      std::string cut;
      if (!whole) {
        cut = at < block.size() ? std::string(block.substr(at)) : std::string();
        cut.resize(kLength, '\0');
      }
      // For a cut record the view points into `cut`, which is why that string is declared outside
      // the branch that fills it.
      const std::string_view record = whole ? std::string_view(block).substr(at, kLength) : cut;
      // The visitor sees the record before the stop test, so the record that ends the search is
      // still offered to it.
      if (visit(record, first + i)) return first + i;
      // Read as unsigned, since a plain char may be signed and would turn bytes above 127
      // negative. Bytes 32 and 128 let the scan go on; 31 and 129 end it.
      const auto firstByte = static_cast<unsigned char>(record[0]);
      if (firstByte < 32 || firstByte > 128 || !whole) return std::nullopt;
    }
  }
}

std::optional<int64_t> ScanForName(platform::RecordFile& file, const std::string& name,
                                   std::string* bytes) {
  const std::string wanted = UpperAscii(name);
  return ScanRecords(file, [&](std::string_view record, int64_t) {
    if (!NameMatches(record, wanted)) return false;
    // Copied out, because the view points into a buffer that is freed when the scan returns.
    if (bytes != nullptr) *bytes = std::string(record);
    return true;
  });
}

// "A" to "L" give 1 to 12; anything else (an empty text too) gives 1.
int16_t NameIndex(std::string& letter) {
  // The caller's letter is changed too: it is cut to one character and upper-cased, and later
  // saves write it that way. "c" becomes "C" and gives 3; "Z" would be 26, beyond "L", and gives
  // 1.
  letter = UpperAscii(letter.substr(0, 1));
  if (letter.empty()) return 1;
  const int index = letter[0] - 'A' + 1;
  return static_cast<int16_t>(index >= 1 && index <= kNameLetterCount ? index : 1);
}

// A normalised count: the text when it reads above 0, else "0".
std::string PositiveOrZero(const std::string& text) {
  // A text above 0 is kept in its own spelling, so "07" stays "07", while "-3", "x" and a blank
  // column become "0".
  return ColumnNumber<int16_t>(text) <= 0 ? "0" : text;
}

// Trimmed columns lose nothing, since BuildRecord pads them with blanks again. The name column is
// not taken: the player keeps the spelling that was searched for, and a save writes that one.
void TakeColumns(PlayerRecord& player, const std::string& record) {
  player.moneyOnHand.text = TrimmedColumn(record, kMoney);
  player.moneyInBank.text = TrimmedColumn(record, kBank);
  player.sexLetter = UpperAscii(ColumnOf(record, kSex));
  player.hostData33 = TrimmedColumn(record, kHostData33);
  player.markerField = ColumnOf(record, kMarker);
  player.nameLetterI = ColumnOf(record, kLetterI);
  player.nameLetterJ = ColumnOf(record, kLetterJ);
  player.hitPoints.text = TrimmedColumn(record, kHitPoints);
  player.experience.text = TrimmedColumn(record, kExperience);
  player.levelText = TrimmedColumn(record, kLevel);
  player.hostData77 = TrimmedColumn(record, kHostData77);
  player.fights.text = PositiveOrZero(TrimmedColumn(record, kFights));
  player.hostData89 = PositiveOrZero(ColumnOf(record, kHostData89));
  player.hostData90 = TrimmedColumn(record, kHostData90);
  player.recordTextD = TrimmedColumn(record, kRecordTextD);
  player.hostData103 = TrimmedColumn(record, kHostData103);
  player.extensionArea = ColumnOf(record, kExtension);
  // Level has no twin, and BuildRecord writes it from the number. It is therefore set here
  // already, ahead of the first save, which comes before DerivePlayerNumbers.
  player.level = ColumnInt16(player.levelText);
}

}  // namespace

std::string PlayersFile(const DoorSession& session) {
  return session.host.dataDirectory + std::string(kPlayersFile);
}

// Changes both halves together. Assigning value alone would leave the old text, and a save would
// write that text as long as it fits.
template <typename T>
void NumberField<T>::Set(T v) {
  value = v;
  text = NumberText(v);
}

// The template bodies stand in this file, so the two types used elsewhere are instantiated here.
template struct NumberField<int16_t>;
template struct NumberField<int32_t>;

int16_t ColumnInt16(std::string_view text) { return ColumnNumber<int16_t>(text); }
int32_t ColumnInt32(std::string_view text) { return ColumnNumber<int32_t>(text); }

// A minus sign takes one place, so the lowest value has one digit less than the highest: width 2
// allows -9 to 99, width 8 allows -9999999 to 99999999. Width 1 has no room for a sign, and -3
// gives "0".
std::string ColumnNumberText(int64_t value, int width) {
  if (width <= 0) return std::string();
  int64_t largest = 9, smallest = 0;
  // The second condition stops the growth at eighteen nines, before the multiplication could
  // overflow 64 bits.
  for (int i = 1; i < width && largest < INT64_MAX / 10; ++i) {
    smallest = -largest;
    largest = largest * 10 + 9;
  }
  return NumberText(std::clamp(value, smallest, largest));
}

template <typename T>
std::string ColumnText(const NumberField<T>& field, int width) {
  // Text that fits goes back unchanged, even with leading zeros such as "0012"; the value is used
  // only when the text is too long.
  if (field.text.size() <= static_cast<size_t>(width)) return field.text;
  return ColumnNumberText(field.value, width);
}

template std::string ColumnText(const NumberField<int16_t>& field, int width);
template std::string ColumnText(const NumberField<int32_t>& field, int width);

std::optional<int64_t> FindPlayerRecord(DoorSession& session, const std::string& name) {
  auto file = session.platform.files->OpenRecords(PlayersFile(session), kRecordLength,
                                                  platform::RecordAccess::kReadWriteElseRead);
  return ScanForName(*file, name, nullptr);
}

std::vector<MarkedPlayer> FindMarkedPlayers(DoorSession& session) {
  auto file = session.platform.files->OpenRecords(PlayersFile(session), kRecordLength,
                                                  platform::RecordAccess::kReadOnly);
  std::vector<MarkedPlayer> marked;
  // The visitor returns false for each record, so the scan runs on to the end of the records
  // instead of stopping at a hit.
  ScanRecords(*file, [&](std::string_view record, int64_t n) {
    if (record[kMarker.offset + kInProgramAt] == '+') {
      marked.push_back({n, TrimRight(record.substr(kName.offset, kName.width))});
    }
    return false;
  });
  return marked;
}

bool LoadPlayerRecord(DoorSession& session) {
  auto file = session.platform.files->OpenRecords(PlayersFile(session), kRecordLength,
                                                  platform::RecordAccess::kReadWriteElseRead);
  std::string record;
  const auto n = ScanForName(*file, session.player.playerName, &record);
  // Nothing in session.player has been touched yet when no record matches.
  if (!n) return false;
  file.reset();
  TakeColumns(session.player, record);
  session.player.recordNumber = *n;
  return true;
}

bool MarkedInProgram(const PlayerRecord& player) {
  return player.markerField.size() > static_cast<size_t>(kInProgramAt) &&
         player.markerField[kInProgramAt] == '+';
}

// The save comes before the numbers are derived. That works because the loaded texts fit their
// columns and are written as they are, so the values are not looked at. The flag must be set
// first, or SavePlayerRecord returns without writing.
SaveResult MarkInProgram(DoorSession& session) {
  // Gives the field its 20 characters, so that position 12 exists even when the text was empty or
  // short.
  session.player.markerField.resize(static_cast<size_t>(kMarker.width), ' ');
  session.player.markerField[kInProgramAt] = '+';
  session.player.recordLoaded = true;
  return SavePlayerRecord(session);
}

// Changes the field in memory only; the file keeps its "+" until SavePlayerRecord is called.
void ClearInProgram(DoorSession& session) {
  session.player.markerField.resize(static_cast<size_t>(kMarker.width), ' ');
  session.player.markerField[kInProgramAt] = ' ';
}

void DerivePlayerNumbers(DoorSession& session) {
  PlayerRecord& player = session.player;
  player.moneyOnHand.value = ColumnInt32(player.moneyOnHand.text);
  player.moneyInBank.value = ColumnInt32(player.moneyInBank.text);
  player.fights.value = ColumnInt16(player.fights.text);
  player.experience.value = ColumnInt32(player.experience.text);
  player.hitPoints.value = ColumnInt16(player.hitPoints.text);
  player.nameIndexI = NameIndex(player.nameLetterI);
  player.nameIndexJ = NameIndex(player.nameLetterJ);
  // Mid counts characters from 1 and the constants count from 0, hence the + 1.
  player.tripsUsedToday = ColumnInt16(Mid(player.extensionArea, kTripsUsedAt + 1, 2));
  player.lastTripDay = ColumnInt16(Mid(player.extensionArea, kLastTripDayAt + 1, 2));
  player.numbersDerived = true;
}

void StoreTripsUsed(DoorSession& session) {
  PlayerRecord& player = session.player;
  // A count above 99 is stored as "99", while tripsUsedToday itself keeps its value.
  const std::string text = ColumnNumberText(player.tripsUsedToday, 2);
  player.extensionArea.resize(static_cast<size_t>(kExtension.width), ' ');
  player.extensionArea.replace(kTripsUsedAt, text.size(), text);
}

// Appends the columns in file order without looking at their offsets, so each part must have
// exactly its column's width, or everything behind it moves.
std::string BuildRecord(const PlayerRecord& player) {
  std::string out;
  out.reserve(kRecordLength);
  out += PadRight(player.playerName, kName.width);
  out += PadRight(ColumnText(player.moneyOnHand, kMoney.width), kMoney.width);
  out += PadRight(ColumnText(player.moneyInBank, kBank.width), kBank.width);
  out += PadRight(player.sexLetter, kSex.width);
  out += PadRight(player.hostData33, kHostData33.width);
  // The last of the 20 marker characters is always written as "|", whatever was loaded there.
  out += PadRight(player.markerField, kMarker.width - 1) + "|";
  out += PadRight(player.nameLetterI, kLetterI.width);
  out += PadRight(player.nameLetterJ, kLetterJ.width);
  out += PadRight(ColumnText(player.hitPoints, kHitPoints.width), kHitPoints.width);
  out += PadRight(ColumnText(player.experience, kExperience.width), kExperience.width);
  out += PadRight(ColumnNumberText(player.level, kLevel.width), kLevel.width);
  out += PadRight(player.hostData77, kHostData77.width);
  out += PadRight(ColumnText(player.fights, kFights.width), kFights.width);
  out += PadRight(player.hostData89, kHostData89.width);
  out += PadRight(player.hostData90, kHostData90.width);
  out += PadRight(player.recordTextD, kRecordTextD.width);
  out += PadRight(player.hostData103, kHostData103.width);
  out += PadRight(player.extensionArea, kExtension.width);
  return PadRight(out, kBuiltLength) + "  ";
}

SaveResult SavePlayerRecord(DoorSession& session) {
  if (!session.player.recordLoaded) return SaveResult::kNothingLoaded;
  PlayerRecord& player = session.player;
  // Asked before the open, which creates a missing file.
  const bool hadFile = session.platform.files->CanOpen(PlayersFile(session));
  auto file = session.platform.files->OpenRecords(PlayersFile(session), kRecordLength,
                                                  platform::RecordAccess::kReadWrite);
  // The record found at the load is read again on its own: while it still
  // holds the caller's name there is no need to scan the file for it.
  std::optional<int64_t> n;
  if (player.recordNumber > 0 &&
      NameMatches(file->Read(player.recordNumber), UpperAscii(player.playerName))) {
    n = player.recordNumber;
  } else {
    n = ScanForName(*file, player.playerName, nullptr);
  }
  if (!n) return hadFile ? SaveResult::kNoRecord : SaveResult::kFileGone;
  file->Write(*n, BuildRecord(player));
  // Remembered so that the next save starts from the record's new place and again needs one read
  // instead of a scan.
  player.recordNumber = *n;
  return SaveResult::kSaved;
}

}  // namespace quarn::hostdata
