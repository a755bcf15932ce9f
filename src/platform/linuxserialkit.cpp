#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/channel.h"
#include "platform/linux.h"

namespace quarn::platform {

namespace {

// The chip base addresses of COM1 to COM4 (3F8h, 2F8h, 3E8h, 2E8h): in direct
// mode they name a serial device, as the port numbers 1 to 4 do.
constexpr std::array<int, 4> kBaseAddresses = {1016, 760, 1000, 744};

bool NamesSerialDevice(int port) {
  return (port >= 1 && port <= 4) ||
         std::find(kBaseAddresses.begin(), kBaseAddresses.end(), port) != kBaseAddresses.end();
}

bool IsOpenFd(int fd) { return fcntl(fd, F_GETFD) != -1; }

std::unique_ptr<ChannelCodec> RawCodec() { return std::make_unique<ChannelCodec>(); }

}  // namespace

struct LinuxSerialKit::Impl {
  explicit Impl(StdioRole& r) : role(r) {}
  StdioRole& role;
  std::unique_ptr<Channel> channel;
  int watch = 2;

  // The board's connection on our standard input and output.
  void OpenStdio(int16_t& irq) {
    role.callerChannel = true;
    if (!IsOpenFd(STDIN_FILENO) || !IsOpenFd(STDOUT_FILENO)) {
      irq = 0;  // as a FOSSIL driver that refused the port
      return;
    }
    channel = std::make_unique<Channel>(STDIN_FILENO, STDOUT_FILENO, false, RawCodec());
    irq = kFossilSignature;
  }

  // A descriptor the board left open for us; not open = nothing reaches the
  // caller, as with a wrong chip address.
  void OpenHandedOver(int fd, int16_t& irq) {
    if (!IsOpenFd(fd)) return;
    channel = std::make_unique<Channel>(fd, fd, true, RawCodec());
    irq = kFossilSignature;
  }
};

LinuxSerialKit::LinuxSerialKit(StdioRole& role) : impl_(std::make_unique<Impl>(role)) {}

LinuxSerialKit::~LinuxSerialKit() = default;

void LinuxSerialKit::Open(const ModemSettings& settings, int16_t& irq) {
  impl_->channel.reset();
  impl_->watch = 2;
  if (settings.port <= 0) return;  // local session
  if (settings.useFossil != 0) {
    impl_->OpenStdio(irq);
  } else if (NamesSerialDevice(settings.port)) {
    // Serial devices are not driven yet: a session in which nothing reaches the caller.
  } else {
    impl_->OpenHandedOver(settings.port, irq);
  }
}

void LinuxSerialKit::SetWatch(int mode) { impl_->watch = mode; }

bool LinuxSerialKit::CarrierLost() {
  return HangupSignalled() || (impl_->channel && impl_->channel->CarrierLost());
}

void LinuxSerialKit::Send(std::string_view bytes) {
  // Every watch mode drops the bytes once the line is dead: on Linux a closed
  // connection never comes back, so waiting for it would hang the visit.
  if (impl_->channel) impl_->channel->Send(bytes);
}

bool LinuxSerialKit::CharReady() { return impl_->channel && impl_->channel->CharReady(); }

int LinuxSerialKit::ReadChar() { return impl_->channel ? impl_->channel->ReadChar() : -1; }

void LinuxSerialKit::FlushInput() {
  if (impl_->channel) impl_->channel->FlushInput();
}

void LinuxSerialKit::Close() { impl_->channel.reset(); }

int LinuxSerialKit::PollFd() const { return impl_->channel ? impl_->channel->PollFd() : -1; }

}  // namespace quarn::platform
