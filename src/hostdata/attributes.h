// The script commands that change the caller's attributes: level-scaled awards
// of money and experience, fights, items, healing, and for scripts of the LORD
// dialect a horse, gems and charm. At most one award is handed out per run.
//
// The host data sits below the script engine, so these commands do not print
// their script errors themselves: each returns the error the line breaks, and
// the runner's command table reports it. What a command changed before it
// found the error stays changed, as it would under the report.
#pragma once

#include <cstdint>
#include <string_view>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::hostdata {

// A command of a host-data family: works on session.runner->matchLine and the
// caller's record and award state. Returns ScriptError::kNone, or the script
// error raised.
using HostCommand = ScriptError (*)(DoorSession& session);

// Parameters sit at fixed 1-based positions of MatchLine and are read with
// LeadingNumber rounded into 16 bits (Fault when outside).
int16_t ParameterAt(const DoorSession& session, size_t position, size_t count);

// One command per word. Errors: kSecondAward after the run's award (all but
// /REMOVEFIGHT, /REMOVEGEM and /HEALHITS); then the command's number check.
// Faults: a table product or a sum outside 32 bits, fights or charm outside 16
// bits.
ScriptError MoneyCommand(DoorSession& session);       // /MONEY:
ScriptError ExperienceCommand(DoorSession& session);  // /EXPER:
ScriptError FightsCommand(DoorSession& session);      // /FIGHTS:
ScriptError RemoveFightCommand(DoorSession& session);
ScriptError RemoveGemCommand(DoorSession& session);
ScriptError RemoveHorseCommand(DoorSession& session);
ScriptError GiveHorseCommand(DoorSession& session);
ScriptError CharmCommand(DoorSession& session);       // /CHARM:
ScriptError GiveGemsCommand(DoorSession& session);    // /GIVEGEMS:
ScriptError GiveItemCommand(DoorSession& session);    // /GIVEITEM:
ScriptError RemoveItemCommand(DoorSession& session);  // refused after an award, not one itself
ScriptError HealHitsCommand(DoorSession& session);    // counts as the award without asking

// The number checks (see NumberCheck): the size at position 8 is 1..3 or
// -1..-3 (kBadAwardSize); fights at 9 are 1..3 (kBadFightsSize); the charm
// change at 8 is 1..3 or -1..-3 (kBadCharm); gems at 11 are 1..3
// (kBadGemCount); the item at 11 (/GIVEITEM:) or 13 (/REMOVEITEM:) is 0..18
// (kBadItem).
ScriptError AwardSizeCheck(std::string_view matchLine);
ScriptError FightsCheck(std::string_view matchLine);
ScriptError CharmCheck(std::string_view matchLine);
ScriptError GemsCheck(std::string_view matchLine);
ScriptError GiveItemCheck(std::string_view matchLine);
ScriptError RemoveItemCheck(std::string_view matchLine);

}  // namespace quarn::hostdata
