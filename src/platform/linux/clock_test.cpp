// LinuxClock and the hang-up signals. A signal's flag lasts for the process, so
// the signal test runs in a child.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/linux/linux.h"

namespace quarn::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// True when the text has the shape: '9' stands for a digit, others for themselves.
bool Shaped(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool ok = shape[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

TEST(LinuxClock, TextsAndTimeOfDayAgree) {
  LinuxClock clock;
  const std::string time = clock.TimeText();
  const double seconds = clock.TimeOfDay();
  EXPECT_TRUE(Shaped(clock.DateText(), "99-99-9999")) << clock.DateText();
  ASSERT_TRUE(Shaped(time, "99:99:99")) << time;
  const double fromText = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
                          std::stoi(time.substr(6, 2));
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 86401);
  // Equal to the second, unless midnight fell in between.
  EXPECT_TRUE(std::fabs(seconds - fromText) < 2 || std::fabs(seconds - fromText) > 86000);
}

TEST(LinuxClock, WaitsBlockUntilInputOrTimeout) {
  LinuxClock clock;
  auto start = SteadyClock::now();
  clock.Sleep(0.05);
  EXPECT_GE(SecondsSince(start), 0.05);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int polled[] = {-1, fds[0]};
  start = SteadyClock::now();
  clock.WaitForInput(0.05, polled);
  EXPECT_GE(SecondsSince(start), 0.05);

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(fds[1], "k", 1), 1);
  });
  start = SteadyClock::now();
  const double monotonicStart = clock.Monotonic();
  clock.WaitForInput(10, polled);
  EXPECT_LT(SecondsSince(start), 5);
  EXPECT_GE(clock.Monotonic() - monotonicStart, 0.04);
  writer.join();
  close(fds[0]);
  close(fds[1]);
}

// Opens the kit on a copy of fd handed over as a board hands a call (port 20 and up).
void OpenOnDescriptor(LinuxSerialKit& kit, int fd) {
  ModemSettings settings;
  settings.port = static_cast<int16_t>(fcntl(fd, F_DUPFD, 20));
  int16_t irq = 0;
  kit.Open(settings, irq);
}

// In a child: SIGHUP wakes every wait and counts as a lost carrier in any
// session; SIGPIPE, SIGXFSZ and the other hang-up signals no longer kill.
// Exit code 0 = all held.
int HangupChild() {
  InstallSignalHandlers();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 10;
  StdioRole role;
  LinuxSerialKit remote(role);
  OpenOnDescriptor(remote, fds[0]);
  int16_t irq = 0;
  LinuxSerialKit local(role);
  local.Open(ModemSettings{}, irq);
  if (remote.CarrierLost() || local.CarrierLost() || HangupSignalled()) return 11;

  // The peer never reads: the wait for room lasts until the signal comes.
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGHUP);
  });
  LinuxClock clock;
  auto start = SteadyClock::now();
  remote.Send(std::string(64 << 20, 'x'));
  while (remote.Pending() > 0 && !remote.CarrierLost()) {
    remote.Push();
    clock.WaitForRoom(20, remote.OutputFd());
  }
  signaller.join();
  if (SecondsSince(start) > 5) return 12;
  if (!HangupSignalled() || !local.CarrierLost() || !remote.CarrierLost()) return 13;

  start = SteadyClock::now();
  clock.Sleep(10);
  clock.WaitForInput(10, {});
  if (SecondsSince(start) > 1) return 14;

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 15;
  close(pipeFds[0]);
  if (write(pipeFds[1], "x", 1) != -1 || errno != EPIPE) return 16;
  for (const int hangup : {SIGTERM, SIGINT, SIGQUIT}) kill(getpid(), hangup);  // handled, not fatal

  // Past the file size limit a write fails instead of killing the program.
  char path[] = "/tmp/quarn-fsize-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return 17;
  unlink(path);
  const struct rlimit limit = {4096, RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 18;
  const std::string block(8192, 'x');
  if (write(file, block.data(), block.size()) != 4096) return 19;
  if (write(file, block.data(), block.size()) != -1 || errno != EFBIG) return 20;
  close(file);
  return 0;
}

// In a child: the signal comes while the wait is already blocked (a /WAIT:, a
// prompt, a send to a caller who reads nothing); 0 = it woke at once.
int WakeChild(int signal, int place) {
  InstallSignalHandlers();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 10;
  StdioRole role;
  LinuxSerialKit remote(role);
  OpenOnDescriptor(remote, fds[0]);
  std::thread signaller([signal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kill(getpid(), signal);
  });
  LinuxClock clock;
  const auto start = SteadyClock::now();
  const int peer = fds[1];
  if (place == 0) clock.Sleep(20);
  if (place == 1) clock.WaitForInput(20, std::span<const int>(&peer, 1));
  if (place == 2) {
    remote.Send(std::string(64 << 20, 'x'));
    clock.WaitForRoom(20, remote.OutputFd());
  }
  const double took = SecondsSince(start);
  signaller.join();
  if (took < 0.1) return 11;  // it never blocked: the test proves nothing
  return took < 0.6 ? 0 : 12;
}

TEST(Signals, ABlockedWaitWakesWhenTheSignalComes) {
  for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    for (const int place : {0, 1, 2}) {
      const pid_t pid = fork();
      if (pid == 0) _exit(WakeChild(signal, place));
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << " place " << place;
      EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << signal << " place " << place;
    }
  }
}

TEST(Signals, AHangupWakesWaitsAndLosesTheCarrier) {
  const pid_t pid = fork();
  if (pid == 0) _exit(HangupChild());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quarn::platform
