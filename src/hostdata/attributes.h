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

// What a host-data command hands back to the script side, which owns the
// runner: the script error the line raises (kNone: none) and, for a block test
// that fails, the end word to skip to (empty: the block runs). The commands
// never touch the runner's state themselves.
struct HostOutcome {
  // Not explicit: a command that only raises returns its ScriptError.
  HostOutcome(ScriptError raised = ScriptError::kNone, std::string_view endWord = {})
      : error(raised), skipTo(endWord) {}
  ScriptError error;
  std::string_view skipTo;  // one of the kEnd* words of conditions.h, static
};

// A command of a host-data family: reads its parameters from matchLine (the
// line upper-cased, as the runner matched it) and works on the caller's record
// and award state.
using HostCommand = HostOutcome (*)(DoorSession& session, std::string_view matchLine);

// Parameters sit at fixed 1-based positions of the match line and are read
// with LeadingNumber rounded into 16 bits (Fault when outside).
int16_t ParameterAt(std::string_view matchLine, size_t position, size_t count);

// One command per word. Errors: kSecondAward after the run's award (all but
// /REMOVEFIGHT, /REMOVEGEM and /HEALHITS); then the command's number check.
// Faults: a table product or a sum outside 32 bits, fights or charm outside 16
// bits.
HostOutcome MoneyCommand(DoorSession& session, std::string_view matchLine);       // /MONEY:
HostOutcome ExperienceCommand(DoorSession& session, std::string_view matchLine);  // /EXPER:
HostOutcome FightsCommand(DoorSession& session, std::string_view matchLine);      // /FIGHTS:
HostOutcome RemoveFightCommand(DoorSession& session, std::string_view matchLine);
HostOutcome RemoveGemCommand(DoorSession& session, std::string_view matchLine);
HostOutcome RemoveHorseCommand(DoorSession& session, std::string_view matchLine);
HostOutcome GiveHorseCommand(DoorSession& session, std::string_view matchLine);
HostOutcome CharmCommand(DoorSession& session, std::string_view matchLine);     // /CHARM:
HostOutcome GiveGemsCommand(DoorSession& session, std::string_view matchLine);  // /GIVEGEMS:
HostOutcome GiveItemCommand(DoorSession& session, std::string_view matchLine);  // /GIVEITEM:
HostOutcome RemoveItemCommand(
    DoorSession& session, std::string_view matchLine);  // refused after an award, not one itself
HostOutcome HealHitsCommand(DoorSession& session,
                            std::string_view matchLine);  // counts as the award without asking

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
