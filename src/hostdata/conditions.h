// The script commands that test one attribute of the caller and open a block:
// a test that fails sets the runner's skip marker to the block's end word, so
// the lines up to the first one that begins with it are passed over; a test
// that holds changes nothing. Blocks of one kind share their end word and so
// do not nest.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostdata/attributes.h"

namespace quarn::hostdata {

// The end words of the blocks.
inline constexpr std::string_view kEndHorse = "/ENDHORSE";
inline constexpr std::string_view kEndItem = "/ENDITEM";
inline constexpr std::string_view kEndSex = "/ENDSEX";
inline constexpr std::string_view kEndAdult = "/ENDADULT";
inline constexpr std::string_view kEndClass = "/ENDCLASS";
inline constexpr std::string_view kEndCharm = "/ENDCHARM";
inline constexpr std::string_view kEndGems = "/ENDGEMS";
inline constexpr std::string_view kEndLevel = "/ENDLEVEL";
inline constexpr std::string_view kEndFights = "/ENDFIGHTS";

// One command per word; the parameter checks come before the test. A
// parameter outside 16 bits is a Fault.
ScriptError HasHorseCommand(DoorSession& session);
ScriptError HasItemCommand(DoorSession& session);  // HasItemCheck
ScriptError MaleCommand(DoorSession& session);
ScriptError FemaleCommand(DoorSession& session);
ScriptError AdultCommand(DoorSession& session);
// The class tests read the mood letter drawn at start-up.
ScriptError KnightCommand(DoorSession& session);
ScriptError ThiefCommand(DoorSession& session);
ScriptError MysticCommand(DoorSession& session);
ScriptError ManiacCommand(DoorSession& session);
ScriptError DepressCommand(DoorSession& session);
ScriptError ParanoidCommand(DoorSession& session);
ScriptError HasCharmCommand(DoorSession& session);
ScriptError HasGemsCommand(DoorSession& session);
ScriptError LevelCommand(DoorSession& session);  // LevelCheck
ScriptError HasFightsCommand(DoorSession& session);

// The number checks: the item at position 10 is 0..18 (kBadItem); the level
// at 8 is -12..-1 or 1..12 (kBadLevel).
ScriptError HasItemCheck(std::string_view matchLine);
ScriptError LevelCheck(std::string_view matchLine);

// The threshold rule: n above 0 holds when the value is at least n, n below 0
// when it is at most -n; n = 0 never holds.
bool ThresholdHolds(int16_t n, int32_t value);

}  // namespace quarn::hostdata
