// The script commands that test one attribute of the caller and open a block:
// a test that fails returns the block's end word (HostOutcome::skipTo), and the
// runner passes over the lines up to the first one that begins with it; a test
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
HostOutcome HasHorseCommand(DoorSession& session, std::string_view matchLine);
HostOutcome HasItemCommand(DoorSession& session, std::string_view matchLine);  // HasItemCheck
HostOutcome MaleCommand(DoorSession& session, std::string_view matchLine);
HostOutcome FemaleCommand(DoorSession& session, std::string_view matchLine);
HostOutcome AdultCommand(DoorSession& session, std::string_view matchLine);
// The class tests read the mood letter drawn at start-up.
HostOutcome KnightCommand(DoorSession& session, std::string_view matchLine);
HostOutcome ThiefCommand(DoorSession& session, std::string_view matchLine);
HostOutcome MysticCommand(DoorSession& session, std::string_view matchLine);
HostOutcome ManiacCommand(DoorSession& session, std::string_view matchLine);
HostOutcome DepressCommand(DoorSession& session, std::string_view matchLine);
HostOutcome ParanoidCommand(DoorSession& session, std::string_view matchLine);
HostOutcome HasCharmCommand(DoorSession& session, std::string_view matchLine);
HostOutcome HasGemsCommand(DoorSession& session, std::string_view matchLine);
HostOutcome LevelCommand(DoorSession& session, std::string_view matchLine);  // LevelCheck
HostOutcome HasFightsCommand(DoorSession& session, std::string_view matchLine);

// The number checks: the item at position 10 is 0..18 (kBadItem); the level
// at 8 is -12..-1 or 1..12 (kBadLevel).
ScriptError HasItemCheck(std::string_view matchLine);
ScriptError LevelCheck(std::string_view matchLine);

// The threshold rule: n above 0 holds when the value is at least n, n below 0
// when it is at most -n; n = 0 never holds.
bool ThresholdHolds(int16_t n, int32_t value);

}  // namespace quarn::hostdata
