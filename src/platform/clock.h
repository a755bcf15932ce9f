// The system clock and the only blocking waits of the program. Abstract so that
// tests run on FakeClock, whose time moves only when the test or a wait moves it.
#pragma once

#include <span>
#include <string>

namespace quarn::platform {

// How far MonotonicCoarse may be behind Monotonic (a kernel tick or two).
inline constexpr double kCoarseLag = 0.02;

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day in seconds since midnight, with fractions.
  virtual double TimeOfDay() = 0;
  // Today's date as mm-dd-yyyy.
  virtual std::string DateText() = 0;
  // The time of day as hh:mm:ss (24-hour).
  virtual std::string TimeText() = 0;
  // Seconds on a clock that never jumps; the once-a-second tick runs on it.
  virtual double Monotonic() = 0;
  // The same clock read cheaply, at most kCoarseLag behind Monotonic: for the
  // checks made after every line of output of whether a deadline is near.
  virtual double MonotonicCoarse() { return Monotonic(); }
  // Sleeps for the given seconds (returns early when a hang-up signal arrives).
  virtual void Sleep(double seconds) = 0;
  // Blocks until one of the descriptors is readable or hung up, a hang-up
  // signal arrives, or the given seconds have passed. Never spins.
  virtual void WaitForInput(double seconds, std::span<const int> fds) = 0;
  // Blocks until fd has room to write or is hung up, a hang-up signal
  // arrives, or the given seconds have passed. Never spins.
  virtual void WaitForRoom(double seconds, int fd) = 0;
};

}  // namespace quarn::platform
