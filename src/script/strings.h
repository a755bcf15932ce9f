// The string variable commands: /STRING1= to /STRING6= (set), /COPY, /MID
// (cut STRING1), /UCASE, /LCASE, /MCASE, /OCASE, /ALLTRIM, /STRIP (reshape),
// and the blocks /SAMEAS ... /ENDSTRINGn, /INSIDE ... /ENDINSIDEn,
// /SAMEND ... /ENDSAMENDn and /SAMETO ... /ENDSAMETOn, whose failed test sets
// the skip marker. Texts are at most 25 characters where a line sets them.
#pragma once

#include <span>

#include "script/families.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// One row per command word.
std::span<const FamilyRow> StringCommands();
// Runs the line through StringCommands(). Script errors 13 (variable digit not
// 1..6), 21 (/COPY digit), 22 (/MID without a comma), 23 (/MID start or length
// not 1..25); nothing changes when one is raised. A /COPY line shorter than 9
// is ignored.
void StringCommand(DoorSession& session);

}  // namespace quarn::script
