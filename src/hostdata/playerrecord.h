// The caller's record in the host game's player file: 240-byte text records,
// searched by name. Every column this door does not use comes back byte for
// byte; the ones it uses are written in the host game's own text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostdata/state.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::hostdata {

inline constexpr int kRecordLength = 240;

// Column offsets (0-based) and widths of a record.
struct Column {
  int offset;
  int width;
};
inline constexpr Column kName{0, 15};
inline constexpr Column kMoney{15, 8};
inline constexpr Column kBank{23, 8};
inline constexpr Column kSex{31, 1};
inline constexpr Column kHostData33{32, 4};
inline constexpr Column kMarker{36, 20};  // in-program marker at kInProgramAt
inline constexpr Column kLetterI{56, 1};
inline constexpr Column kLetterJ{57, 1};
inline constexpr Column kHitPoints{58, 8};
inline constexpr Column kExperience{66, 8};
inline constexpr Column kLevel{74, 2};
inline constexpr Column kHostData77{76, 10};
inline constexpr Column kFights{86, 2};
inline constexpr Column kHostData89{88, 1};
inline constexpr Column kHostData90{89, 3};
inline constexpr Column kRecordTextD{92, 10};
inline constexpr Column kHostData103{102, 8};
inline constexpr Column kExtension{110, 128};
// Within the marker field, 0-based.
inline constexpr int kInProgramAt = 12;  // character 13: "+" while the caller is inside
// Within the extension area, 0-based.
inline constexpr int kTripsUsedAt = 99;     // characters 100-101
inline constexpr int kLastTripDayAt = 101;  // characters 102-103

// The decimal text of a number for a column of the given width: a value the
// column cannot hold is limited to the largest (or smallest) it can, never cut.
std::string ColumnNumberText(int64_t value, int width);
// The twin as it goes into its column: kept when it fits, else the number
// limited to the column.
template <typename T>
std::string ColumnText(const NumberField<T>& field, int width);
extern template std::string ColumnText(const NumberField<int16_t>& field, int width);
extern template std::string ColumnText(const NumberField<int32_t>& field, int width);

// A column text read as a number: LeadingNumber limited to the field's range
// (16 or 32 bits), then rounded half to even. Never throws.
int16_t ColumnInt16(std::string_view text);
int32_t ColumnInt32(std::string_view text);

// The player file in the host game's data directory.
std::string PlayersFile(const DoorSession& session);
// Scans the player file for the name (compared upper-cased), reading it in large
// blocks; the record number, or nothing when the file ends or a record whose
// first byte is below 32 or above 128 ends the search.
std::optional<int64_t> FindPlayerRecord(DoorSession& session, const std::string& name);
// The records the search reads (up to where it stops) whose in-program
// marker is set: number and name. PLAYERS.DAT is opened read-only (Fault when
// missing or unreadable).
struct MarkedPlayer {
  int64_t recordNumber = 0;
  std::string name;  // the name column, trailing blanks removed
};
std::vector<MarkedPlayer> FindMarkedPlayers(DoorSession& session);
// Takes the matching record into session.player and notes its number; false
// when none matches.
bool LoadPlayerRecord(DoorSession& session);
// What a save did: wrote the record, had nothing to write (RecordLoaded not
// set), or found no record of the caller and wrote nothing, in a file that
// was there or in one that was gone (the open created it empty).
enum class SaveResult { kSaved, kNothingLoaded, kNoRecord, kFileGone };
// True when the record carries the in-program marker ("+"): a visit on another
// node, or one that ended without clearing it.
bool MarkedInProgram(const PlayerRecord& player);
// Marker "+", RecordLoaded set, save; what the save did.
SaveResult MarkInProgram(DoorSession& session);
// The numbers from their texts, the name indexes and TripsUsedToday;
// numbersDerived set.
void DerivePlayerNumbers(DoorSession& session);
// Writes session.player over the caller's record with one positioned write:
// the record the load found while it still holds the caller's name, else the
// one a new scan finds; nothing when RecordLoaded is not set or none matches.
// Throws Fault when the file cannot be opened or written.
SaveResult SavePlayerRecord(DoorSession& session);
// Marker blank.
void ClearInProgram(DoorSession& session);
// Writes TripsUsedToday's decimal text over the extension area from character
// 100 on, as many characters as it has (at most 2).
void StoreTripsUsed(DoorSession& session);
// The whole 240-byte record built from session.player.
std::string BuildRecord(const PlayerRecord& player);

}  // namespace quarn::hostdata
