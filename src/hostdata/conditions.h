// The script commands that test one attribute of the caller and open a block:
// a test that fails sets the runner's skip marker to the block's end word, so
// the lines up to the first one that begins with it are passed over; a test
// that holds changes nothing. Blocks of one kind share their end word and so
// do not nest.
#pragma once

#include <cstdint>
#include <span>

#include "hostdata/attributes.h"

namespace quarn::hostdata {

// /HASHORSE, /HASITEM:, /MALE, /FEMALE, /ADULT, /KNIGHT, /THIEF, /MYSTIC,
// /MANIAC, /DEPRESS, /PARANOID, /HASCHARM:, /HASGEMS:, /LEVEL:, /HASFIGHTS:.
std::span<const HostCommandRow> ConditionCommands();
// RunHostCommand over ConditionCommands(). Error codes: 4 (/HASITEM: number
// outside 0..18), 5 (/LEVEL: outside -12..-1 and 1..12); the parameter checks
// come before the test. A parameter outside 16 bits is a Fault.
int16_t RunConditionCommand(DoorSession& session);

// The threshold rule: n above 0 holds when the value is at least n, n below 0
// when it is at most -n; n = 0 never holds.
bool ThresholdHolds(int16_t n, int32_t value);

}  // namespace quarn::hostdata
