#include "platform/linux/serialline.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

// A terminal as a shell leaves it: line editing, echo, signal keys, CR to NL,
// output processing, XON/XOFF, at 1200 bits per second, 7 bits, even parity.
struct termios CookedModes() {
  struct termios modes = {};
  modes.c_iflag = ICRNL | IXON | BRKINT | ISTRIP;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  modes.c_cflag = CS7 | PARENB | CREAD | HUPCL;
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 5;
  cfsetispeed(&modes, B1200);
  cfsetospeed(&modes, B1200);
  return modes;
}

ModemSettings Line(int32_t baud, int16_t dataBits, int16_t parity, int16_t stopBits,
                   int16_t flowControl) {
  ModemSettings settings;
  settings.baud = baud;
  settings.dataBits = dataBits;
  settings.parity = parity;
  settings.stopBits = stopBits;
  settings.flowControl = flowControl;
  return settings;
}

TEST(CallerLineModes, AlwaysRawWhateverTheLineSettings) {
  for (const int32_t baud : {0, 2400}) {
    const struct termios modes = CallerLineModes(CookedModes(), Line(baud, 8, 0, 1, 0));
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << baud;
    EXPECT_EQ(modes.c_iflag & (ICRNL | IXON | ISTRIP | BRKINT), 0u) << baud;
    EXPECT_EQ(modes.c_oflag & OPOST, 0u) << baud;
    EXPECT_EQ(modes.c_cc[VMIN], 1) << baud;
    EXPECT_EQ(modes.c_cc[VTIME], 0) << baud;
    EXPECT_NE(modes.c_cflag & CREAD, 0u) << baud;
    EXPECT_NE(modes.c_cflag & HUPCL, 0u) << "hang-up on close is the board's choice";
  }
}

TEST(CallerLineModes, TheModemFileSetsSpeedFramingAndFlow) {
  struct Case {
    ModemSettings settings;
    speed_t speed;
    tcflag_t framing;  // CSIZE, PARENB, PARODD, CSTOPB, CRTSCTS bits wanted
    bool xonXoff;
  } cases[] = {
      {Line(2400, 7, 2, 2, 0), B2400, CS7 | PARENB | CSTOPB, false},
      {Line(19200, 8, 1, 1, 1), B19200, CS8 | PARENB | PARODD, true},
      {Line(115200, 8, 0, 1, 2), B115200, CS8 | CRTSCTS, false},
      {Line(38400, 9, 3, 3, 3), B38400, CS7 | CRTSCTS, true},  // odd values: 7 bits, none, 1
      {Line(57600, 8, 0, 0, 7), B57600, CS8, false},
      // No speed constant: the speed stays, the framing still applies.
      {Line(14400, 8, 0, 1, 0), B1200, CS8, false},
      // Baud 0 leaves speed and framing as found; flow control still applies.
      {Line(0, 8, 1, 2, 2), B1200, CS7 | PARENB | CRTSCTS, false},
      {Line(0, 8, 0, 1, 1), B1200, CS7 | PARENB, true},
  };
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
  for (const Case& c : cases) {
    const struct termios modes = CallerLineModes(CookedModes(), c.settings);
    const std::string what = "baud " + std::to_string(c.settings.baud) + " flow " +
                             std::to_string(c.settings.flowControl);
    EXPECT_EQ(cfgetispeed(&modes), c.speed) << what;
    EXPECT_EQ(cfgetospeed(&modes), c.speed) << what;
    EXPECT_EQ(modes.c_cflag & kFraming, c.framing) << what;
    EXPECT_EQ((modes.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff) << what;
  }
}

TEST(SpeedFor, NamedSpeedsOnly) {
  EXPECT_EQ(SpeedFor(300), B300);
  EXPECT_EQ(SpeedFor(9600), B9600);
  EXPECT_EQ(SpeedFor(230400), B230400);
  for (const int32_t odd : {0, -9600, 1, 14400, 28800, 33600, 2147483647})
    EXPECT_EQ(SpeedFor(odd), B0) << odd;
}

}  // namespace
}  // namespace quarn::platform
