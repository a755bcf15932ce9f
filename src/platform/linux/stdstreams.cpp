/*
 * Records which standard descriptors were open at the start, then puts /dev/null on the closed
 * ones, so a later open cannot take their numbers.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/linux.h"

namespace quarn::platform {

StandardStreams NoteStandardStreams() {
  StandardStreams noted;
  for (int fd = 0; fd < 3; ++fd) noted.open[fd] = fcntl(fd, F_GETFD) != -1;
  for (int fd = 0; fd < 3; ++fd) {
    if (noted.open[fd]) continue;
    const int null = open("/dev/null", O_RDWR);
    // When open already returned fd itself, closing it would undo the fill.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return noted;
}

}  // namespace quarn::platform
