#include "script/scripterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/testkit.h"
#include "session/fault.h"

namespace quarn::script {
namespace {

using testkit::ScriptRig;

TEST(ScriptErrorLines, EveryCodeInUseHasItsLines) {
  for (int16_t code = -1; code <= 30; ++code) {
    size_t expected = 2;
    if (code == 19 || code == 20) expected = 4;
    if (code == 6 || code == 27) expected = 3;
    if (code < 1 || code == 7 || code == 14 || code == 26 || code > 28) expected = 0;
    const auto lines = ScriptErrorLines(code);
    ASSERT_EQ(lines.size(), expected) << "code " << code;
    // A headline in the highlight colour, then the message lines in grey.
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, 2), i == 0 ? "`%" : "`7") << "code " << code << " line " << i;
    }
  }
}

TEST(ScriptErrorLines, SharedAndExactTexts) {
  EXPECT_EQ(ScriptErrorLines(20)[2], ScriptErrorLines(19)[2]);
  EXPECT_EQ(ScriptErrorLines(20)[3], ScriptErrorLines(19)[3]);
  EXPECT_EQ(ScriptErrorLines(27)[0], ScriptErrorLines(6)[0]);
  EXPECT_EQ(ScriptErrorLines(27)[1], ScriptErrorLines(6)[1]);
  EXPECT_EQ(ScriptErrorLines(27)[2], "`7First line should state: `3Lord IGM Script: <short-name>");
  EXPECT_EQ(ScriptErrorLines(25)[1],
            "`7Igm Script Error: Chram subscript must be 1, 2, 3, -1, -2, or -3.");
  EXPECT_EQ(ScriptErrorLines(23)[1], "`7Offset and length must be from 1 to 25 inclusive.");
}

TEST(ReportScriptError, LayoutAfterWhateverIsOnScreen) {
  ScriptRig rig;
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
  ScriptRig rig;
  rig.session.runner.currentScript = "ODD.IGM";
  rig.session.runner.lineCounter = 5;
  rig.session.runner.currentLine = "/ODD";
  rig.keyboard.Type("\r");
  EXPECT_THROW(ReportScriptError(rig.session, 7), SessionOver);
  const std::vector<std::string> expected = {"Script file: ODD.IGM -- Approximate Line #4",
                                             "Offending Statement: /ODD", "", " [Enter]:"};
  EXPECT_EQ(rig.ScreenLines(), expected);
}

}  // namespace
}  // namespace quarn::script
