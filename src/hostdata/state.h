// The host game's data as one visit holds it in DoorSession: the node
// configuration, the game's tables, the caller's player record, the award
// state of the run. State only: the routines are in hostconfig.h,
// startup/hosttables.h (which reads the tables), playerrecord.h and awards.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quarn::hostdata {

// Records 1, 2 and 6 of ZORVANE.CFG / ZORVANE.<n>.
struct HostConfig {
  std::string hostText;       // record 1
  std::string newsFilePath;   // record 2
  std::string dataDirectory;  // record 6, used unchanged as a prefix
};

// Stuff.Dat's fourteen tables.
struct HostTables {
  // Tables 1-4: names, index 0..12 (names[1] is table 1).
  std::array<std::array<std::string, 13>, 5> names{};
  // Tables 5-13: numbers, index 1..12 (tables 12 has 11); numbers[6] is table 6.
  std::array<std::array<int32_t, 13>, 14> numbers{};
  // Table 14: names, index 1..11.
  std::array<std::string, 12> table14{};

  // The value of a per-level table (6, 10 or 11) for the level, held to 1..12
  // (a level above 12 uses level 12's value).
  int32_t LevelValue(int table, int level) const {
    const int index = level < 1 ? 1 : (level > 12 ? 12 : level);
    return numbers[table][index];
  }
};

// A number and its text twin: the column text, kept as read until the number
// is set, then the number's decimal text.
template <typename T>
struct NumberField {
  std::string text;
  T value = 0;
  void Set(T v);  // value and twin
};

extern template struct NumberField<int16_t>;
extern template struct NumberField<int32_t>;

// The caller's record of PLAYERS.DAT, column by column (see playerrecord.h).
struct PlayerRecord {
  std::string playerName;  // as NAMELIST.DAT spells it, at most 15
  NumberField<int32_t> moneyOnHand;
  NumberField<int32_t> moneyInBank;
  std::string sexLetter;  // first character, upper-cased
  std::string hostData33;
  std::string markerField;  // 20 characters as read
  std::string nameLetterI, nameLetterJ;
  NumberField<int16_t> hitPoints;
  NumberField<int32_t> experience;
  std::string levelText;
  int16_t level = 0;  // always written from the number
  std::string hostData77;
  NumberField<int16_t> fights;
  std::string hostData89;
  std::string hostData90;
  std::string recordTextD;
  std::string hostData103;
  std::string extensionArea;  // 128 characters as read
  int16_t nameIndexI = 1, nameIndexJ = 1;
  int16_t tripsUsedToday = 0;
  int16_t lastTripDay = 0;
  bool recordLoaded = false;
  bool numbersDerived = false;  // the numbers above hold the texts' values
  // Where the load found the record (0: not yet); a save writes there while
  // that record still holds the caller's name.
  int64_t recordNumber = 0;
};

// Alive for one run only; nothing here reaches PLAYERS.DAT.
struct AwardState {
  int16_t awardGiven = 0;
  int32_t lastAward = 0;
  std::array<int16_t, 19> itemFlags{};
  int16_t horseFlag = 0;
  int16_t gems = 0;
  int16_t charm = 0;
};

}  // namespace quarn::hostdata
