/*
 * Two atomics carry a stop from the handler to ordinary code: the signal number is stored before
 * the wake is written, so a thread that wakes already finds StopSignalled true.
 */
#include "desktop/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace zorbik {
namespace {

// SIGHUP: the terminal the game was started from closed.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> gStopSignal{0};
// The display thread's wake; -1 while there is none.
std::atomic<int> gSignalWakeFd{-1};

extern "C" void OnStopSignal(int sig) {
  gStopSignal.store(sig);
  const int fd = gSignalWakeFd.load();
  if (fd >= 0) {
    // A failed write would change errno under the code this handler interrupted.
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(fd, &one, sizeof one);
    errno = saved;
  }
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads resume instead of failing with EINTR; poll and select still return early.
  action.sa_flags = SA_RESTART;
  for (const int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

bool StopSignalled() {
  return gStopSignal.load() != 0;
}

void SetSignalWake(int fd) {
  gSignalWakeFd.store(fd);
}

void WithStopSignalsBlocked(const std::function<void()>& f) {
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  for (const int sig : kStopSignals) sigaddset(&stopSignals, sig);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  f();
  // Restoring the earlier mask, not unblocking, keeps an outer call's block in force when calls
  // nest.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace zorbik
