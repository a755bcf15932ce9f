#include <malloc.h>
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/linux/linux.h"

namespace quarn::platform {

namespace {

struct LocalNow {
  struct tm fields;
  double fraction;
};

LocalNow Now() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local;
  localtime_r(&now.tv_sec, &local.fields);
  local.fraction = static_cast<double>(now.tv_nsec) / 1e9;
  return local;
}

std::string Format(const char* format) {
  const LocalNow now = Now();
  char text[32];
  const size_t n = strftime(text, sizeof text, format, &now.fields);
  return std::string(text, n);
}

double MonotonicNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Milliseconds to wait for poll, rounded up so a wait never ends early.
int TimeoutMs(double seconds) {
  // Written as a negation so that NaN gives 0 too. Otherwise 0.0401 s becomes 41 ms.
  if (!(seconds > 0)) return 0;
  const double ms = std::ceil(seconds * 1000.0);
  // INT_MAX ms is about 24.8 days; the loop in WaitUntil polls again for whatever a longer wait
  // has left.
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Polls the descriptors and the hang-up pipe until one is ready or the time is
// up; returns at once when a hang-up signal already arrived.
void WaitUntil(double deadline, std::vector<struct pollfd>& polled) {
  const int hangupFd = HangupSignalFd();
  if (hangupFd >= 0) polled.push_back({hangupFd, POLLIN, 0});
  for (;;) {
    if (HangupSignalled()) return;
    const double left = deadline - MonotonicNow();
    // A wait of zero or negative seconds ends here, without polling.
    if (left <= 0) return;
    const int ready = poll(polled.data(), polled.size(), TimeoutMs(left));
    if (ready > 0) return;
    // After EINTR the loop tests the flag again and recomputes the time left, so repeated signals
    // can't lengthen the wait.
    if (ready < 0 && errno != EINTR) return;
  }
}

}  // namespace

double LinuxClock::TimeOfDay() {
  const LocalNow now = Now();
  return now.fields.tm_hour * 3600.0 + now.fields.tm_min * 60.0 + now.fields.tm_sec + now.fraction;
}

std::string LinuxClock::DateText() { return Format("%m-%d-%Y"); }

std::string LinuxClock::TimeText() { return Format("%H:%M:%S"); }

double LinuxClock::Monotonic() { return MonotonicNow(); }

double CoarseMonotonicNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double LinuxClock::MonotonicCoarse() { return CoarseMonotonicNow(); }

void LinuxClock::Sleep(double seconds) {
  std::vector<struct pollfd> none;
  WaitUntil(MonotonicNow() + (seconds > 0 ? seconds : 0), none);
}

void LinuxClock::WaitForInput(double seconds, std::span<const int> fds) {
  // The first wait for a key ends start-up: the heap pages it freed (the
  // files read, the terminal description) go back to the system, so a node
  // waiting at a prompt holds only what the visit keeps.
  static bool trimmed = false;
  if (!trimmed && seconds > 0) {
    trimmed = true;
    malloc_trim(0);
  }
  std::vector<struct pollfd> polled;
  for (int fd : fds) {
    if (fd >= 0) polled.push_back({fd, POLLIN, 0});
  }
  WaitUntil(MonotonicNow() + (seconds > 0 ? seconds : 0), polled);
}

void LinuxClock::WaitForRoom(double seconds, int fd) {
  std::vector<struct pollfd> polled;
  if (fd >= 0) polled.push_back({fd, POLLOUT, 0});
  WaitUntil(MonotonicNow() + (seconds > 0 ? seconds : 0), polled);
}

}  // namespace quarn::platform
