/*
 * Checks how the modem file becomes an open channel and when a lost carrier ends the visit. The
 * OpenModem cases put a modem file into a rig, run the call and look at the parsed settings, the
 * fake serial kit and the step name, which shows how far start-up got. Calls that may end the
 * program run inside RunToEnd, whose result holds a value when they did.
 */
#include "door/seriallink.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/serialkit.h"
#include "session/fault.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

TEST(OpenModem, ReadsTheTenFieldsAndOpensTheChannel) {
  Rig rig(Line::kLocal);
  rig.session.nodeNumber = 3;
  // Commas and line ends both separate fields, the quotes keep the comma inside the name, and text
  // after the closing quote is dropped.
  rig.files.Put("MODEM.3",
                "\"Doe, John\" trailing\r\n1, 0 ,8\r\n2\r\n2\r\n99\r\n3\r\n1\r\n38400\r\n");
  OpenModem(rig.session);
  const platform::ModemSettings& modem = rig.session.modem;
  EXPECT_EQ(modem.callerName, "Doe, John");
  EXPECT_EQ(modem.port, 1);
  EXPECT_EQ(modem.dataBits, 8);
  EXPECT_EQ(modem.parity, 2);
  EXPECT_EQ(modem.stopBits, 2);
  EXPECT_EQ(modem.unused, 99);
  EXPECT_EQ(modem.flowControl, 3);
  EXPECT_EQ(modem.useFossil, 1);
  EXPECT_EQ(modem.baud, 38400);
  EXPECT_EQ(modem.irq, platform::kFossilSignature);  // the kit's answer
  EXPECT_TRUE(rig.serial.opened);
  EXPECT_EQ(rig.serial.settings.baud, 38400);
  EXPECT_EQ(rig.session.stepName, "ModCFG3");
  EXPECT_TRUE(IsRemote(rig.session));
}

TEST(OpenModem, NumbersRoundHalfToEvenAndEmptyFieldsReadZero) {
  Rig rig(Line::kLocal);
  // The empty fifth field reads as 0 rather than as a short file, because more input follows it;
  // "1 000" reads as 1000.
  rig.files.Put("MODEM.CFG", "Someone,2.5,3.5,7,,1 000,0,0,0,0\r\n");
  OpenModem(rig.session);
  EXPECT_EQ(rig.session.modem.port, 2);
  EXPECT_EQ(rig.session.modem.irq, platform::kFossilSignature);  // replaced by the answer
  EXPECT_EQ(rig.session.modem.dataBits, 7);
  EXPECT_EQ(rig.session.modem.parity, 0);
  EXPECT_EQ(rig.session.modem.stopBits, 1000);
  EXPECT_EQ(rig.session.modem.baud, 0);
}

TEST(OpenModem, FossilNotAnsweringShowsTheSysopMessageAndEnds) {
  Rig rig(Line::kLocal);
  // With port 1 and FOSSIL mode 1 in the file, any answer other than kFossilSignature fails the
  // check.
  rig.serial.answer = 0;
  rig.files.Put("MODEM.CFG", "Someone\r\n1\r\n0\r\n8\r\n0\r\n1\r\n0\r\n0\r\n1\r\n2400\r\n");
  const auto over = RunToEnd([&] { OpenModem(rig.session); });
  ASSERT_TRUE(over.has_value());
  EXPECT_FALSE(over->sessionEnded);
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 45), " SYSOP: Fossil was not initialized correctly.");
  EXPECT_EQ(rig.screen().CursorRow(), 2);
  // The message goes to the local screen only, so nothing is sent to the caller.
  EXPECT_EQ(rig.serial.sent, "");
}

TEST(OpenModem, NoFossilCheckWithoutAPortOrOutsideFossilMode) {
  // In turn: port 0, FOSSIL field 0, and FOSSIL field 2, since only exactly 1 asks for the check.
  for (const char* file : {"Someone,0,0,8,0,1,0,0,1,2400", "Someone,1,0,8,0,1,0,0,0,2400",
                           "Someone,1,0,8,0,1,0,0,2,2400"}) {
    Rig rig(Line::kLocal);
    rig.serial.answer = 0;
    rig.files.Put("MODEM.CFG", file);
    EXPECT_FALSE(RunToEnd([&] { OpenModem(rig.session); }).has_value()) << file;
    EXPECT_EQ(rig.session.stepName, "ModCFG3");
  }
}

TEST(OpenModem, UnreadableFileOrFieldTooLargeIsAFaultWhileReading) {
  // 40000 overflows the 16-bit port, and 3000000000 the 32-bit unused field.
  for (const char* file :
       {static_cast<const char*>(nullptr), "Someone,40000", "Someone,1,0,8,0,1,3000000000",
        // past the end: the name alone, nine fields
        "Someone\r\n", "Someone,1,0,8,0,1,0,0,1"}) {
    Rig rig(Line::kLocal);
    if (file != nullptr) rig.files.Put("MODEM.CFG", file);
    EXPECT_THROW(OpenModem(rig.session), Fault) << (file ? file : "missing");
    // The fault leaves before OpenModem moves on to its next step, so the name still points at the
    // file.
    EXPECT_EQ(rig.session.stepName, "ModCFG1: [MODEM.CFG]");
    EXPECT_FALSE(rig.serial.opened);
  }
}

// A dropped line ends only a remote session; a hang-up signal ends every one.
TEST(SerialCarrierLost, ALostLineInARemoteSessionOrAHangupSignal) {
  struct Case {
    bool remote;
    bool lineDropped;
    bool signalled;
    bool lost;
  };
  const Case cases[] = {
      {true, false, false, false}, {true, true, false, true}, {false, true, false, false},
      {false, false, true, true},  {true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "remote " << c.remote << ", line dropped " << c.lineDropped
                                      << ", signalled " << c.signalled);
    Rig rig(c.remote ? Line::kRemote : Line::kLocal);
    if (c.lineDropped) rig.serial.DropCarrier();
    if (c.signalled) rig.serial.Hangup();
    EXPECT_EQ(SerialCarrierLost(rig.session), c.lost);
    // CheckCarrier must end the session in exactly the cases where the test reports a loss, and
    // otherwise return.
    EXPECT_EQ(RunToEnd([&] { CheckCarrier(rig.session); }).has_value(), c.lost);
  }
}

}  // namespace
}  // namespace quarn::door
