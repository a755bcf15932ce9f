// The string variable commands: /STRING1= to /STRING6= (set), /COPY, /MID
// (cut STRING1), /UCASE, /LCASE, /MCASE, /OCASE, /ALLTRIM, /STRIP (reshape),
// and the blocks /SAMEAS ... /ENDSTRINGn, /INSIDE ... /ENDINSIDEn,
// /SAMEND ... /ENDSAMENDn and /SAMETO ... /ENDSAMETOn, whose failed test sets
// the skip marker. Texts are at most 25 characters where a line sets them.
// Nothing changes when a command raises a script error.
#pragma once

#include <string_view>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// The end words of the test blocks, before the variable's digit (at position 8).
inline constexpr std::string_view kEndSameAs = "/ENDSTRING";
inline constexpr std::string_view kEndInside = "/ENDINSIDE";
inline constexpr std::string_view kEndSameEnd = "/ENDSAMEND";
inline constexpr std::string_view kEndSameTo = "/ENDSAMETO";

// One command per word; each raises the script error of its number check.
void SetStringCommand(DoorSession& session);  // /STRINGn=
void CopyCommand(DoorSession& session);       // a line shorter than 9 is ignored
void MidCommand(DoorSession& session);
void SameAsCommand(DoorSession& session);
void InsideCommand(DoorSession& session);
void SameEndCommand(DoorSession& session);
void SameToCommand(DoorSession& session);
void UpperCaseCommand(DoorSession& session);
void LowerCaseCommand(DoorSession& session);
void MixedCaseCommand(DoorSession& session);
void OddCaseCommand(DoorSession& session);
void AllTrimCommand(DoorSession& session);
void StripCommand(DoorSession& session);

// The number checks: the variable digit 1..6 at position 8 (set and the
// tests), 7 (/UCASE ... /OCASE, /STRIP) or 9 (/ALLTRIM), else kBadString; the
// /COPY digits at 6 and 9, else kBadCopy; /MID's comma (kMidWithoutComma),
// then its start at 5 and the length two after the comma, 1..25 (kBadMidSize).
ScriptError StringNumberCheck(std::string_view matchLine);
ScriptError ReshapeCheck(std::string_view matchLine);
ScriptError AllTrimCheck(std::string_view matchLine);
ScriptError CopyCheck(std::string_view matchLine);
ScriptError MidCheck(std::string_view matchLine);

}  // namespace quarn::script
