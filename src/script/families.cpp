/*
 * Hands a line to the first table row whose word begins it, and turns a nonzero code from the
 * host-data commands into a script error report.
 */
#include "script/families.h"

#include "hostdata/attributes.h"
#include "hostdata/conditions.h"
#include "script/scripterror.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {

bool RunFamily(DoorSession& session, std::span<const FamilyRow> rows) {
  for (const FamilyRow& row : rows) {
    // Only a prefix test, so where one word begins another, the longer one must stand first.
    if (StartsWith(session.runner.matchLine, row.word)) {
      row.handler(session);
      return true;
    }
  }
  return false;
}

void AttributeCommand(DoorSession& session) {
  if (const int16_t code = hostdata::RunAttributeCommand(session)) ReportScriptError(session, code);
}

void ConditionCommand(DoorSession& session) {
  if (const int16_t code = hostdata::RunConditionCommand(session)) ReportScriptError(session, code);
}

}  // namespace quarn::script
