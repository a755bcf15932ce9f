/*
 * Puts the modem file's name into its breadcrumb: MODEM.2 gives "ModCFG1: [MODEM.2]".
 */
#include "session/stepname.h"

namespace quarn {

std::string StepModemRead(const std::string& modemFileName) {
  return "ModCFG1: [" + modemFileName + "]";
}

}  // namespace quarn
