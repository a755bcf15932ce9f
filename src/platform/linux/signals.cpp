#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux/linux.h"

namespace quarn::platform {

namespace {

// A signal handler can reach nothing else: the one process-wide state.
volatile sig_atomic_t hangup = 0;
int wakeRead = -1;
int wakeWrite = -1;

void OnHangup(int) {
  hangup = 1;
  if (wakeWrite >= 0) {
    const char byte = 1;
    // The pipe is never drained, so it stays readable and every later wait wakes.
    [[maybe_unused]] const ssize_t ignored = write(wakeWrite, &byte, 1);
  }
}

}  // namespace

void InstallSignalHandlers() {
  if (wakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = fds[0];
      wakeWrite = fds[1];
    }
  }
  struct sigaction action = {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}

bool HangupSignalled() { return hangup != 0; }

int HangupSignalFd() { return wakeRead; }

}  // namespace quarn::platform
