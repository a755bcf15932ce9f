/*
 * Turns bytes from standard input into keys, taken from a terminal in raw mode or singly from a
 * pipe or file. The constructor picks the source once; ReadKey then serves keys from a buffer
 * shared by both paths and refills it only when it is empty or ends inside an escape sequence. The
 * caller-channel flag is looked at afresh on each call, so the role object must outlive the
 * keyboard.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/keydecoder.h"
#include "platform/linux/linux.h"

namespace quarn::platform {

namespace {

// How long the rest of an escape sequence may take to follow its ESC.
constexpr int kSequenceWaitMs = 30;

enum class Source { kTerminal, kStream, kNone };

bool Readable(int timeoutMs) {
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // A hang-up or error counts as ready too, so the read that follows can discover the end.
  return ready > 0;
}

}  // namespace

struct LinuxKeyboard::Impl {
  explicit Impl(const StdioRole& r) : role(r) {}
  const StdioRole& role;
  Source source = Source::kNone;
  bool atEnd = false;
  struct termios saved = {};
  std::string pending;

  // Appends what standard input holds now, without blocking.
  void ReadAvailable(int timeoutMs = 0) {
    if (atEnd || !Readable(timeoutMs)) return;
    char buffer[256];
    ssize_t n;
    do {
      n = read(STDIN_FILENO, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      pending.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      atEnd = true;  // end of file, or a terminal that hung up
    }
  }

  std::string TerminalKey() {
    if (pending.empty()) ReadAvailable();
    while (!pending.empty()) {
      DecodedKey decoded = DecodeTerminalKey(pending, atEnd);
      // Nothing consumed means the bytes may be the start of a longer sequence. A lone ESC waits
      // up to 30 ms; if the buffer is still 1 byte long, the second decode is told that no more
      // will come.
      if (decoded.consumed == 0) {
        const size_t before = pending.size();
        ReadAvailable(kSequenceWaitMs);
        decoded = DecodeTerminalKey(pending, atEnd || pending.size() == before);
        if (decoded.consumed == 0) continue;  // more came; look again
      }
      pending.erase(0, decoded.consumed);
      // Bytes that decode to no key are dropped and the loop goes on.
      if (!decoded.key.empty()) return decoded.key;
    }
    return "";
  }

  std::string StreamKey() {
    if (pending.empty()) ReadAvailable();
    if (pending.empty()) return "";
    std::string key(1, pending[0]);
    pending.erase(0, 1);
    return key;
  }
};

LinuxKeyboard::LinuxKeyboard(const StdioRole& role) : impl_(std::make_unique<Impl>(role)) {
  if (!role.inputOpen) {
    impl_->source = Source::kNone;  // closed at start: /dev/null stands there
  } else if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &impl_->saved) == 0) {
    struct termios raw = impl_->saved;
    // With ICRNL off Enter arrives as CR, and with ISIG off Ctrl-C arrives as byte 3 instead of
    // raising a signal.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    impl_->source = Source::kTerminal;
  } else if (fcntl(STDIN_FILENO, F_GETFD) != -1) {
    impl_->source = Source::kStream;
  }
}

LinuxKeyboard::~LinuxKeyboard() {
  if (impl_->source == Source::kTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &impl_->saved);
}

std::string LinuxKeyboard::ReadKey() {
  // Standard input may turn out to be the caller's channel after construction.
  if (impl_->role.callerChannel) return "";
  switch (impl_->source) {
    case Source::kTerminal:
      return impl_->TerminalKey();
    case Source::kStream:
      return impl_->StreamKey();
    case Source::kNone:
      break;
  }
  return "";
}

int LinuxKeyboard::PollFd() const {
  // At its end a descriptor polls readable for ever, so a wait on it would spin. Keys may still be
  // buffered then, which Ended takes into account.
  if (impl_->role.callerChannel || impl_->source == Source::kNone || impl_->atEnd) return -1;
  return STDIN_FILENO;
}

bool LinuxKeyboard::Ended() const {
  if (impl_->role.callerChannel) return false;
  return impl_->source == Source::kNone || (impl_->atEnd && impl_->pending.empty());
}

}  // namespace quarn::platform
