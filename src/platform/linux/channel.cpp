#include "platform/linux/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/linux.h"
#include "platform/linux/serialline.h"

namespace quarn::platform {

namespace {

// One read at a time, and only when the buffer is empty: a flood of input
// never holds more than this in memory.
constexpr size_t kReadChunk = 4096;
// FlushInput stops after this much, so a peer that never pauses cannot hold it.
constexpr size_t kFlushLimit = 1 << 20;
// How often a send that waits for room looks at a watched DCD line: a port
// held up by flow control gives no other sign that the modem hung up.
constexpr int kLineCheckMs = 200;

int MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

Channel::Channel(int inFd, int outFd, bool ownsFds, std::unique_ptr<ChannelCodec> codec)
    : inFd_(inFd), outFd_(outFd), ownsFds_(ownsFds), codec_(std::move(codec)) {
  int type = 0;
  socklen_t length = sizeof type;
  outIsSocket_ = getsockopt(outFd_, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
  savedInFlags_ = MakeNonBlocking(inFd_);
  if (outFd_ != inFd_) savedOutFlags_ = MakeNonBlocking(outFd_);
  const std::string greeting = codec_->Greeting();
  if (!greeting.empty()) WriteWire(greeting);
}

Channel::~Channel() {
  // In reverse: when both descriptors share one open file (a terminal on
  // standard input and output), the flags found first are the board's own.
  if (savedOutFlags_ >= 0) fcntl(outFd_, F_SETFL, savedOutFlags_);
  if (savedInFlags_ >= 0) fcntl(inFd_, F_SETFL, savedInFlags_);
  if (ownsFds_) {
    close(inFd_);
    if (outFd_ != inFd_) close(outFd_);
  }
}

bool Channel::CarrierLost() {
  if (lost_) return true;
  struct pollfd polled[2] = {{inFd_, POLLRDHUP, 0}, {outFd_, 0, 0}};
  if (poll(polled, outFd_ != inFd_ ? 2 : 1, 0) > 0) {
    constexpr short kGone = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;
    if ((polled[0].revents & kGone) || (outFd_ != inFd_ && (polled[1].revents & kGone))) {
      lost_ = true;
    }
  }
  if (!lost_ && watchDcd_ && CarrierLineDown(inFd_)) lost_ = true;
  return lost_;
}

void Channel::Send(std::string_view bytes) {
  if (CarrierLost() || HangupSignalled()) return;
  WriteWire(codec_->Encode(bytes));
}

void Channel::WriteWire(std::string_view wire) {
  while (!wire.empty() && !lost_) {
    // A socket whose peer left must give EPIPE, not a signal, whatever SIGPIPE's handler.
    const ssize_t n = outIsSocket_ ? send(outFd_, wire.data(), wire.size(), MSG_NOSIGNAL)
                                   : write(outFd_, wire.data(), wire.size());
    if (n > 0) {
      wire.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable()) return;
    } else {
      lost_ = true;  // EPIPE, ECONNRESET, EIO: the line is dead
    }
  }
}

// Waits for room to write; false when the line died or a hang-up signal came.
bool Channel::WaitWritable() {
  std::vector<struct pollfd> polled = {{outFd_, POLLOUT, 0}};
  if (HangupSignalFd() >= 0) polled.push_back({HangupSignalFd(), POLLIN, 0});
  for (;;) {
    if (HangupSignalled()) return false;
    if (watchDcd_ && CarrierLineDown(inFd_)) {
      lost_ = true;
      return false;
    }
    const int ready = poll(polled.data(), polled.size(), watchDcd_ ? kLineCheckMs : -1);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0 || (polled[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      lost_ = true;
      return false;
    }
    if (polled[0].revents & POLLOUT) return true;
  }
}

size_t Channel::Fill() {
  char buffer[kReadChunk];
  ssize_t n;
  do {
    n = read(inFd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    lost_ = true;
    return 0;
  }
  if (n < 0) return 0;
  std::string reply;
  codec_->Decode(std::string_view(buffer, static_cast<size_t>(n)), input_, reply);
  if (!reply.empty()) WriteWire(reply);
  return static_cast<size_t>(n);
}

bool Channel::CharReady() {
  if (inputPos_ < input_.size()) return true;
  input_.clear();
  inputPos_ = 0;
  if (!lost_) Fill();
  return !input_.empty();
}

int Channel::ReadChar() {
  if (!CharReady()) return -1;
  return static_cast<unsigned char>(input_[inputPos_++]);
}

void Channel::FlushInput() {
  input_.clear();
  inputPos_ = 0;
  size_t discarded = 0;
  while (!lost_ && discarded < kFlushLimit) {
    const size_t n = Fill();
    if (n == 0) break;
    discarded += n;
    input_.clear();
  }
}

}  // namespace quarn::platform
