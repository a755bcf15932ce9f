#include "platform/linux/stderrdiagnostics.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quarn::platform {
namespace {

// True when standard error takes bytes now; never waits.
bool RoomNow() {
  struct pollfd out = {STDERR_FILENO, POLLOUT, 0};
  int r;
  do {
    r = poll(&out, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r == 1 && (out.revents & POLLOUT) != 0 && (out.revents & (POLLERR | POLLNVAL)) == 0;
}

// Writes what room allows, a piece of at most PIPE_BUF bytes at a time (such a
// write to a pipe that polled writable goes in whole without waiting); false
// when some of it had to be dropped.
bool WriteWithoutWaiting(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!RoomNow()) return false;
    const size_t piece = std::min<size_t>(bytes.size(), PIPE_BUF);
    ssize_t r;
    do {
      r = write(STDERR_FILENO, bytes.data(), piece);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(r));
  }
  return true;
}

// Device and inode together identify a file, so two descriptors with different numbers still
// match; a negative or closed fd matches nothing.
bool SameFile(const struct stat& a, int fd) {
  struct stat b;
  return fd >= 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool StderrDiagnostics::Headless() const {
  return role_.callerChannel || isatty(STDOUT_FILENO) == 0;
}

bool StderrDiagnostics::SayAfterScreen() const {
  if (Headless()) return false;
  struct stat err;
  return fstat(STDERR_FILENO, &err) == 0 && !SameFile(err, serial_.PollFd());
}

bool StderrDiagnostics::Allowed() const {
  if (!Headless()) return false;
  struct stat err;
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  return !SameFile(err, STDIN_FILENO) && !SameFile(err, STDOUT_FILENO) &&
         !SameFile(err, serial_.PollFd());
}

void StderrDiagnostics::Line(std::string_view text) {
  if (!Allowed()) return;
  std::string line(text);
  line += '\n';
  if (!WriteWithoutWaiting(line)) ++dropped_;
}

}  // namespace quarn::platform
