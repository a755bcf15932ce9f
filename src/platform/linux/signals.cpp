#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/linux/linux.h"

namespace quarn::platform {

namespace {

constexpr int kHangupSignals[] = {
    SIGHUP,    SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A signal handler can reach nothing else: the one process-wide state.
volatile sig_atomic_t hangup = 0;
int wakeRead = -1;
int wakeWrite = -1;
std::atomic<unsigned> stirs{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void OnHangup(int) {
  hangup = 1;
  if (wakeWrite >= 0) {
    const char byte = 1;
    // The pipe is never drained, so it stays readable and every later wait wakes.
    [[maybe_unused]] const ssize_t ignored = write(wakeWrite, &byte, 1);
  }
}

void OnStir(int) { stirs.fetch_add(1, std::memory_order_relaxed); }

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
  // An interrupt or quit from the board's side is a caller gone, as a hang-up is.
  // So is every other signal whose default would end the visit without a fault
  // of ours (a timer, a CPU limit, a power failure, a stray user signal): the
  // sender wants the process gone, and the session end keeps the record sound.
  for (const int hangupSignal : kHangupSignals) sigaction(hangupSignal, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  // A write past the file size limit then fails (EFBIG) and is a fault.
  sigaction(SIGXFSZ, &action, nullptr);
  InstallStirHandler();
}

void InstallStirHandler() {
  struct sigaction action = {};
  action.sa_handler = OnStir;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGIO, &action, nullptr);
}

bool HangupSignalled() { return hangup != 0; }

int HangupSignalFd() { return wakeRead; }

unsigned ChannelStirs() { return stirs.load(std::memory_order_relaxed); }

}  // namespace quarn::platform
