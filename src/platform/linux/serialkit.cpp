#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/linux/channel.h"
#include "platform/linux/linux.h"
#include "platform/linux/serialline.h"
#include "platform/telnet.h"
#include "platform/utf8.h"

namespace quarn::platform {

namespace {

// The chip base addresses of COM1 to COM4 (3F8h, 2F8h, 3E8h, 2E8h): in direct
// mode they name a serial device, as the port numbers 1 to 4 do.
constexpr std::array<int, 4> kBaseAddresses = {1016, 760, 1000, 744};

// The serial device number (0 for COM1) a port names in direct mode, or -1.
int SerialDeviceIndex(int port) {
  if (port >= 1 && port <= 4) return port - 1;
  const auto* at = std::find(kBaseAddresses.begin(), kBaseAddresses.end(), port);
  return at == kBaseAddresses.end() ? -1 : static_cast<int>(at - kBaseAddresses.begin());
}

bool IsOpenFd(int fd) { return fcntl(fd, F_GETFD) != -1; }

// What the board hands over survived exec, so it is not close-on-exec; every
// descriptor of our own is (the hang-up wake-up pipe), and is no caller's.
bool HandedOver(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags != -1 && (flags & FD_CLOEXEC) == 0;
}

// A connected TCP socket, of either address family.
bool IsTcpSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
  struct sockaddr_storage address = {};
  length = sizeof address;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

// True when two descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

}  // namespace

struct LinuxSerialKit::Impl {
  Impl(StdioRole& r, std::string prefix) : role(r), devicePrefix(std::move(prefix)) {}
  ~Impl() {
    Release();
    if (connection >= 0) close(connection);
  }
  StdioRole& role;
  std::string devicePrefix;
  std::unique_ptr<Channel> channel;
  std::vector<std::unique_ptr<TerminalLine>> lines;
  bool utf8 = false;
  bool raw = false;
  int connection = -1;  // UseConnection's socket, ours to close

  // The wire protocol, with the caller's character set on top of it.
  std::unique_ptr<ChannelCodec> CodecFor(int fd) {
    std::unique_ptr<ChannelCodec> codec;
    if (IsTcpSocket(fd) && !raw) {
      codec = std::make_unique<TelnetCodec>();
    } else {
      codec = std::make_unique<ChannelCodec>();
    }
    if (utf8) codec = std::make_unique<Utf8Codec>(std::move(codec));
    return codec;
  }

  // Terminal modes go back before the channel closes its descriptors.
  void Release() {
    while (!lines.empty()) lines.pop_back();
    channel.reset();
  }

  void TakeTerminal(int fd, const ModemSettings& settings) {
    if (isatty(fd)) lines.push_back(std::make_unique<TerminalLine>(fd, settings));
  }

  // The board's connection on our standard input and output.
  void OpenStdio(const ModemSettings& settings, int16_t& irq) {
    role.callerChannel = true;
    // Closed at start means closed, whatever stands on the number now; a
    // stream closed later may since hold a descriptor of our own.
    if (!role.inputOpen || !role.outputOpen || !HandedOver(STDIN_FILENO) ||
        !HandedOver(STDOUT_FILENO)) {
      irq = 0;  // as a FOSSIL driver that refused the port
      return;
    }
    TakeTerminal(STDIN_FILENO, settings);
    if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO)) TakeTerminal(STDOUT_FILENO, settings);
    channel = std::make_unique<Channel>(STDIN_FILENO, STDOUT_FILENO, false, CodecFor(STDIN_FILENO));
    if (IsTcpSocket(STDIN_FILENO) && IsTcpSocket(STDOUT_FILENO)) channel->SendWithoutDelay();
    if (HasModemLines(STDIN_FILENO)) channel->WatchCarrierLine();
    irq = kFossilSignature;
  }

  // COM1-COM4; a device that cannot be opened reaches no caller, as a wrong
  // chip address did.
  void OpenSerialDevice(int index, const ModemSettings& settings, int16_t& irq) {
    const std::string path = devicePrefix + std::to_string(index);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (!isatty(fd)) {
      close(fd);
      return;
    }
    OpenDescriptor(fd, settings, irq);
  }

  // A descriptor the board left open for us (or a serial device we opened):
  // telnet on TCP, raw bytes on anything else, terminals in raw mode with the
  // line settings. Not open = nothing reaches the caller.
  void OpenDescriptor(int fd, const ModemSettings& settings, int16_t& irq) {
    if (!IsOpenFd(fd)) return;
    const bool tcp = IsTcpSocket(fd);
    if (!tcp) TakeTerminal(fd, settings);
    channel = std::make_unique<Channel>(fd, fd, true, CodecFor(fd));
    if (tcp) channel->SendWithoutDelay();
    if (HasModemLines(fd)) channel->WatchCarrierLine();
    irq = kFossilSignature;
  }

  void OpenConnection(int16_t& irq) {
    channel = std::make_unique<Channel>(connection, connection, false, CodecFor(connection));
    channel->SendWithoutDelay();
    irq = kFossilSignature;
  }
};

LinuxSerialKit::LinuxSerialKit(StdioRole& role, std::string devicePrefix)
    : impl_(std::make_unique<Impl>(role, std::move(devicePrefix))) {}

LinuxSerialKit::~LinuxSerialKit() = default;

void LinuxSerialKit::SetUtf8(bool on) { impl_->utf8 = on; }

void LinuxSerialKit::SetRaw(bool on) { impl_->raw = on; }

void LinuxSerialKit::UseConnection(int fd) {
  if (impl_->connection >= 0) close(impl_->connection);
  impl_->connection = fd;
}

int16_t LinuxSerialKit::FixedPort() const {
  return impl_->connection > 0 && impl_->connection <= INT16_MAX
             ? static_cast<int16_t>(impl_->connection)
             : 0;
}

void LinuxSerialKit::Open(const ModemSettings& settings, int16_t& irq) {
  impl_->Release();
  if (impl_->connection >= 0) {
    impl_->OpenConnection(irq);
    return;
  }
  if (settings.port <= 0) return;  // local session
  if (settings.useFossil != 0) {
    impl_->OpenStdio(settings, irq);
  } else if (const int index = SerialDeviceIndex(settings.port); index >= 0) {
    impl_->OpenSerialDevice(index, settings, irq);
  } else if (HandedOver(settings.port)) {
    impl_->OpenDescriptor(settings.port, settings, irq);
  }
}

// Every watch mode drops the bytes once the line is dead: on Linux a closed
// connection never comes back, so waiting for it would hang the visit.
void LinuxSerialKit::SetWatch(int /*mode*/) {}

bool LinuxSerialKit::CarrierLost() {
  return HangupSignalled() || (impl_->channel && impl_->channel->CarrierLost());
}

void LinuxSerialKit::Send(std::string_view bytes) {
  if (impl_->channel) impl_->channel->Send(bytes);
}

size_t LinuxSerialKit::Push() { return impl_->channel ? impl_->channel->Push() : 0; }

size_t LinuxSerialKit::Pending() const { return impl_->channel ? impl_->channel->Pending() : 0; }

int LinuxSerialKit::OutputFd() const { return impl_->channel ? impl_->channel->OutputFd() : -1; }

void LinuxSerialKit::Abandon() {
  if (impl_->channel) impl_->channel->Abandon();
}

bool LinuxSerialKit::CharReady() { return impl_->channel && impl_->channel->CharReady(); }

int LinuxSerialKit::ReadChar() { return impl_->channel ? impl_->channel->ReadChar() : -1; }

void LinuxSerialKit::FlushInput() {
  if (impl_->channel) impl_->channel->FlushInput();
}

void LinuxSerialKit::Close() { impl_->Release(); }

int LinuxSerialKit::PollFd() const { return impl_->channel ? impl_->channel->PollFd() : -1; }

bool NamesSerialDevice(int port) { return SerialDeviceIndex(port) >= 0; }

int HandedOverPort(int fd) {
  if (fd < 0 || !HandedOver(fd)) return -1;
  if (fd >= 5 && fd <= INT16_MAX && SerialDeviceIndex(fd) < 0) return fd;
  for (int from = 5;;) {
    const int copy = fcntl(fd, F_DUPFD, from);
    if (copy < 0) return -1;
    if (copy > INT16_MAX) {
      close(copy);
      return -1;
    }
    if (SerialDeviceIndex(copy) < 0) return copy;
    close(copy);
    from = copy + 1;
  }
}

}  // namespace quarn::platform
