/*
 * Checks the layout of the script error report on the screen and that the session ends after it,
 * once through a running script and once by a direct call.
 */
#include "script/scripterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/state.h"
#include "support/rig.h"

namespace quarn::script {
namespace {

using support::Rig;

TEST(ReportScriptError, LayoutAfterWhateverIsOnScreen) {
  Rig rig;
  rig.keyboard.Type("x\r");
  ASSERT_TRUE(rig.RunLines({"Before the error", "  /RETURN now"}));
  const std::vector<std::string> expected = {
      "Before the error",
      "ATTEMPTED USE OF /RETURN BEFORE /GOSUB DETECTED",
      "Igm Script Error: Must have a /gosub before using /return!",
      "Script file: TEST.IGM -- Approximate Line #3",
      "Offending Statement: /RETURN now",
      "",
      " [Enter]: x",
  };
  EXPECT_EQ(rig.ScreenLines(), expected);
  // The report ends the visit: nothing of the script's end follows it.
  EXPECT_EQ(rig.serial.sent.find("Script completed"), std::string::npos);
  EXPECT_TRUE(rig.serial.closed);
}

TEST(ReportScriptError, UnknownCodeStillReportsAndEnds) {
  Rig rig;
  rig.session.runner->currentScript = "ODD.IGM";
  rig.session.runner->lineCounter = 5;
  rig.session.runner->currentLine = "/ODD";
  rig.keyboard.Type("\r");
  EXPECT_THROW(ReportScriptError(rig.session, static_cast<ScriptError>(7)), SessionOver);
  const std::vector<std::string> expected = {"Script file: ODD.IGM -- Approximate Line #4",
                                             "Offending Statement: /ODD", "", " [Enter]:"};
  EXPECT_EQ(rig.ScreenLines(), expected);
}

}  // namespace
}  // namespace quarn::script
