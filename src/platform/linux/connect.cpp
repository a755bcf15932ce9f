// ConnectTo: the connection quarn makes itself to a board that waits for its
// door to call back (--connect).
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/linux/linux.h"

namespace quarn::platform {
namespace {

double MonotonicSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The socket moved to a descriptor from 5 up, so that a modem file can name it.
int MovedUp(int fd) {
  int from = 5;
  while (fd < 5 || NamesSerialDevice(fd)) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, from);
    if (copy < 0) break;
    close(fd);
    fd = copy;
    from = copy + 1;
  }
  return fd;
}

// One non-blocking connect, waited for until the deadline: the connected
// socket, or -1 with errno set (ETIMEDOUT when the deadline passed).
int ConnectOne(const struct addrinfo& address, double deadline) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) return -1;
  int error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    while (error == EINPROGRESS || error == EINTR) {
      const double left = deadline - MonotonicSeconds();
      if (left <= 0) {
        error = ETIMEDOUT;
        break;
      }
      struct pollfd polled = {fd, POLLOUT, 0};
      const int ready = poll(&polled, 1, static_cast<int>(left * 1000) + 1);
      if (ready < 0 && errno == EINTR) continue;
      socklen_t length = sizeof error;
      if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (ready == 0) error = EINPROGRESS;
    }
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Connection ConnectTo(const std::string& host, uint16_t port, double timeoutSeconds) {
  const double deadline = MonotonicSeconds() + timeoutSeconds;
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) return {-1, gai_strerror(status)};
  const std::unique_ptr<struct addrinfo, void (*)(struct addrinfo*)> addresses(found, freeaddrinfo);
  Connection result{-1, "no address"};
  for (const struct addrinfo* at = found; at != nullptr; at = at->ai_next) {
    const int fd = ConnectOne(*at, deadline);
    if (fd >= 0) return {MovedUp(fd), ""};
    result.error = errno == ETIMEDOUT
                       ? "no connection within " +
                             std::to_string(static_cast<int>(timeoutSeconds)) + " seconds"
                       : std::strerror(errno);
    if (errno == ETIMEDOUT) break;
  }
  return result;
}

}  // namespace quarn::platform
