/*
 * Builds the label, with the file name in brackets, for one reading step.
 */
#include "fault/stepname.h"

namespace quarn::fault {

std::string StepModemRead(const std::string& modemFileName) {
  return "ModCFG1: [" + modemFileName + "]";
}

}  // namespace quarn::fault
