#include "platform/linux/channel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/linux.h"
#include "platform/linux/serialline.h"

namespace quarn::platform {

namespace {

// One read at a time, and only when the buffer is empty: a flood of input
// never holds more than this in memory.
constexpr size_t kReadChunk = 4096;
// FlushInput stops after this much, so a peer that never pauses cannot hold it.
constexpr size_t kFlushLimit = 1 << 20;
// Queued output goes out once this much waits, or once its first byte waited
// this long: long output keeps moving on the caller's screen in few writes
// (each write wakes the reader at the other end, which costs more than it sends).
constexpr size_t kBurst = 128 * 1024;
constexpr double kHoldSeconds = 0.040;
// Written bytes are cut off the front of the queue only past this much.
constexpr size_t kCompactAt = 64 * 1024;

int MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// Sockets and pipes signal (SIGIO) every change a carrier test looks for:
// input, end of file, hang-up, error.
bool SignalsItsChanges(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode));
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return a == b || (fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISSOCK(sa.st_mode) &&
                    sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

}  // namespace

Channel::Channel(int inFd, int outFd, bool ownsFds, std::unique_ptr<ChannelCodec> codec)
    : inFd_(inFd), outFd_(outFd), ownsFds_(ownsFds), codec_(std::move(codec)) {
  int type = 0;
  socklen_t length = sizeof type;
  outIsSocket_ = getsockopt(outFd_, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
  savedInFlags_ = MakeNonBlocking(inFd_);
  if (outFd_ != inFd_) savedOutFlags_ = MakeNonBlocking(outFd_);
  signalled_ = AskForSignals();
  const std::string greeting = codec_->Greeting();
  if (!greeting.empty()) Queue(greeting);
}

Channel::~Channel() {
  if (savedNoDelay_ >= 0) {
    setsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &savedNoDelay_, sizeof savedNoDelay_);
  }
  if (signalled_) {
    struct f_owner_ex owner = {F_OWNER_PID, savedOwner_};
    if (savedOwner_ < 0) owner = {F_OWNER_PGRP, -savedOwner_};
    fcntl(inFd_, F_SETOWN_EX, &owner);
  }
  // In reverse: when both descriptors share one open file (a terminal on
  // standard input and output), the flags found first are the board's own.
  if (savedOutFlags_ >= 0) fcntl(outFd_, F_SETFL, savedOutFlags_);
  if (savedInFlags_ >= 0) fcntl(inFd_, F_SETFL, savedInFlags_);
  if (ownsFds_) {
    close(inFd_);
    if (outFd_ != inFd_) close(outFd_);
  }
}

// The board's own owner of the descriptor comes back when the channel goes.
bool Channel::AskForSignals() {
  if (!SignalsItsChanges(inFd_) || !SameFile(inFd_, outFd_) || savedInFlags_ < 0) return false;
  struct f_owner_ex owner = {};
  if (fcntl(inFd_, F_GETOWN_EX, &owner) != 0) return false;
  savedOwner_ = owner.type == F_OWNER_PGRP ? -owner.pid : owner.pid;
  InstallStirHandler();
  const struct f_owner_ex us = {F_OWNER_PID, getpid()};
  const int flags = fcntl(inFd_, F_GETFL);
  if (flags < 0 || fcntl(inFd_, F_SETOWN_EX, &us) != 0) return false;
  if (fcntl(inFd_, F_SETFL, flags | O_ASYNC) != 0) {
    const struct f_owner_ex back = {owner.type, owner.pid};
    fcntl(inFd_, F_SETOWN_EX, &back);
    return false;
  }
  stirsSeen_ = ChannelStirs() - 1;  // the first test always looks
  return true;
}

void Channel::SendWithoutDelay() {
  int old = 0;
  socklen_t length = sizeof old;
  if (getsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &old, &length) != 0) return;
  const int on = 1;
  if (setsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) savedNoDelay_ = old;
}

bool Channel::CarrierLost() {
  if (lost_) return true;
  if (signalled_) {
    const unsigned stirs = ChannelStirs();
    if (stirs == stirsSeen_) return false;  // nothing changed since the last look
    stirsSeen_ = stirs;
  }
  struct pollfd polled[2] = {{inFd_, POLLRDHUP, 0}, {outFd_, 0, 0}};
  if (poll(polled, outFd_ != inFd_ ? 2 : 1, 0) > 0) {
    constexpr short kGone = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;
    if ((polled[0].revents & kGone) || (outFd_ != inFd_ && (polled[1].revents & kGone))) Lose();
  }
  if (!lost_ && watchDcd_ && CarrierLineDown(inFd_)) Lose();
  return lost_;
}

void Channel::Lose() {
  lost_ = true;
  out_.clear();
  outPos_ = 0;
}

void Channel::Abandon() { Lose(); }

void Channel::Send(std::string_view bytes) {
  if (lost_ || HangupSignalled()) return;
  // Encoded straight onto the queue: a line sent costs no copy of its own.
  const bool wasEmpty = Pending() == 0;
  const size_t before = out_.size();
  codec_->AppendEncoded(bytes, out_);
  if (out_.size() != before) Queued(wasEmpty);
}

void Channel::Queue(std::string_view wire) {
  if (lost_ || wire.empty()) return;
  const bool wasEmpty = Pending() == 0;
  out_.append(wire);
  Queued(wasEmpty);
}

void Channel::Queued(bool wasEmpty) {
  // The hold is a few hundredths of a second: the tick-old reading will do.
  const double now = CoarseMonotonicNow();
  if (wasEmpty) queuedSince_ = now;
  if (Pending() >= kBurst || now - queuedSince_ >= kHoldSeconds) Push();
}

size_t Channel::Push() {
  size_t written = 0;
  while (!lost_ && outPos_ < out_.size()) {
    const char* from = out_.data() + outPos_;
    const size_t want = out_.size() - outPos_;
    // A socket whose peer left must give EPIPE, not a signal, whatever SIGPIPE's handler.
    const ssize_t n =
        outIsSocket_ ? send(outFd_, from, want, MSG_NOSIGNAL) : write(outFd_, from, want);
    if (n > 0) {
      outPos_ += static_cast<size_t>(n);
      written += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < want) break;  // the line is full for now
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      Lose();  // EPIPE, ECONNRESET, EIO: the line is dead
    }
  }
  if (outPos_ == out_.size()) {
    out_.clear();
    outPos_ = 0;
  } else if (outPos_ >= kCompactAt) {
    out_.erase(0, outPos_);
    outPos_ = 0;
  }
  return written;
}

size_t Channel::Fill() {
  char buffer[kReadChunk];
  ssize_t n;
  do {
    n = read(inFd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    Lose();
    return 0;
  }
  if (n < 0) return 0;
  std::string reply;
  codec_->Decode(std::string_view(buffer, static_cast<size_t>(n)), input_, reply);
  if (!reply.empty()) Queue(reply);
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
