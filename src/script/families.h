// The command families of the script engine as tables: one row per command
// word, and the dispatch through which a row of the runner's command table
// hands a line to its family. Also the runner handlers of the host-data
// families, which name their script errors and leave the report to the engine.
#pragma once

#include <span>
#include <string_view>

#include "script/commandtable.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

struct FamilyRow {
  std::string_view word;
  CommandHandler handler;
};

// Runs the handler of the first row whose word begins MatchLine; false (and
// nothing done) when no row does.
bool RunFamily(DoorSession& session, std::span<const FamilyRow> rows);

// The attribute commands of the caller's record (/MONEY: ... /HEALHITS); the
// script error a line breaks is reported (and the session ends).
void AttributeCommand(DoorSession& session);
// The attribute conditions (/HASHORSE ... /HASFIGHTS:), reported likewise.
void ConditionCommand(DoorSession& session);

}  // namespace quarn::script
