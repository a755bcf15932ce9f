/*
 * Turns a terminal descriptor into a raw byte channel and back, and reads its modem lines.
 * TerminalLine records the modes it finds, has CallerLineModes derive new ones from that record,
 * applies them, and writes the record back on destruction. The descriptor must therefore stay open
 * until the TerminalLine is gone; it is not closed here.
 */
#include "platform/linux/serialline.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace quarn::platform {

namespace {

// Every speed the terminal interface names, slowest first.
constexpr std::array<std::pair<int32_t, speed_t>, 30> kSpeeds = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

constexpr int kXonXoff = 1;
constexpr int kCtsRts = 2;
constexpr int kBothFlows = 3;

}  // namespace

speed_t SpeedFor(int32_t baud) {
  for (const auto& [rate, constant] : kSpeeds) {
    if (rate == baud) return constant;
  }
  // B0 doubles as "not found", which works because the table has no entry for it: 14400 ends here.
  return B0;
}

struct termios CallerLineModes(const struct termios& found, const ModemSettings& settings) {
  // Starting from a copy keeps every bit not touched below, such as HUPCL.
  struct termios modes = found;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IUCLC | IXON | IXOFF | IXANY);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag |= CREAD;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;

  // Flow control is set before the baud test, so it applies even when baud is 0.
  const int flow = settings.flowControl;
  if (flow == kXonXoff || flow == kBothFlows) modes.c_iflag |= IXON | IXOFF;
  if (flow == kCtsRts || flow == kBothFlows) {
    modes.c_cflag |= CRTSCTS;
  } else {
    modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  if (settings.baud == 0) return modes;

  if (const speed_t speed = SpeedFor(settings.baud); speed != B0) {
    cfsetispeed(&modes, speed);
    cfsetospeed(&modes, speed);
  }
  // Clear the old framing first: CS7 found and CS8 wanted must not mix, and parity or a second
  // stop bit must not linger.
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  modes.c_cflag |= settings.dataBits == 8 ? CS8 : CS7;
  if (settings.parity == 1) modes.c_cflag |= PARENB | PARODD;
  if (settings.parity == 2) modes.c_cflag |= PARENB;
  if (settings.stopBits == 2) modes.c_cflag |= CSTOPB;
  return modes;
}

TerminalLine::TerminalLine(int fd, const ModemSettings& settings) : fd_(fd) {
  if (!isatty(fd_) || tcgetattr(fd_, &found_) != 0) return;
  // Set only once found_ is filled, as the destructor writes found_ back on the strength of this
  // flag.
  saved_ = true;
  const struct termios modes = CallerLineModes(found_, settings);
  tcsetattr(fd_, TCSANOW, &modes);
}

TerminalLine::~TerminalLine() {
  // TCSANOW: a line that is stuck on flow control must not hold up the end.
  if (saved_) tcsetattr(fd_, TCSANOW, &found_);
}

bool HasModemLines(int fd) {
  int lines = 0;
  return isatty(fd) && ioctl(fd, TIOCMGET, &lines) == 0;
}

// A failed ioctl gives false, so a descriptor without modem lines never counts as down.
bool CarrierLineDown(int fd) {
  int lines = 0;
  return ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) == 0;
}

}  // namespace quarn::platform
