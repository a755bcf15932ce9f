#include "platform/linux/stderrdiagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quarn::platform {
namespace {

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
  ssize_t r;
  do {
    r = write(STDERR_FILENO, line.data(), line.size());
  } while (r < 0 && errno == EINTR);
  // A line that cannot be written is lost: there is nowhere else to report it.
}

}  // namespace quarn::platform
