// The script commands that change the caller's attributes: level-scaled awards
// of money and experience, fights, items, healing, and for scripts of the LORD
// dialect a horse, gems and charm. At most one award is handed out per run.
//
// The host data sits below the script engine, so these commands do not print
// their script errors themselves: each returns the code of the error the line
// breaks, and the runner's handler for the family reports it. What a command
// changed before it found the error stays changed, as it would under the report.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::hostdata {

// A command of a host-data family: works on session.runner.matchLine and the
// caller's record and award state. Returns 0, or the script error code raised.
using HostCommand = int16_t (*)(DoorSession& session);

// One row per command word.
struct HostCommandRow {
  std::string_view word;
  HostCommand command;
};

// Runs the command of the first row whose word begins MatchLine; 0 (and
// nothing done) when no row does.
int16_t RunHostCommand(DoorSession& session, std::span<const HostCommandRow> rows);

// Parameters sit at fixed 1-based positions of MatchLine and are read with
// LeadingNumber rounded into 16 bits (Fault when outside).
int16_t ParameterAt(const DoorSession& session, size_t position, size_t count);

// /MONEY:, /EXPER:, /FIGHTS:, /REMOVEFIGHT, /REMOVEGEM, /REMOVEHORSE,
// /GIVEHORSE, /CHARM:, /GIVEGEMS:, /GIVEITEM:, /REMOVEITEM:, /HEALHITS.
std::span<const HostCommandRow> AttributeCommands();
// RunHostCommand over AttributeCommands(). Error codes: 1 (a second award),
// 2 (/MONEY: or /EXPER: size), 3 (/FIGHTS: size), 4 (item number), 24 (gem
// count), 25 (charm change). Faults: a table product or a sum outside 32 bits,
// fights or charm outside 16 bits.
int16_t RunAttributeCommand(DoorSession& session);

}  // namespace quarn::hostdata
