#include "pc/pause_clock.h"

namespace zorbik {

int64_t PauseClock::GameTime(int64_t monotonic) const {
  const int64_t s = state_.load();
  return s >= 0 ? monotonic - s : -1 - s;
}

int64_t PauseClock::MonotonicAt(int64_t gameUs) const {
  const int64_t s = state_.load();
  // Paused, the game time reaches nothing until the resume; the caller waits for that anyway.
  return s >= 0 ? gameUs + s : gameUs;
}

void PauseClock::Pause(int64_t monotonic) {
  int64_t s = state_.load();
  while (s >= 0 && !state_.compare_exchange_weak(s, -1 - (monotonic - s))) {
  }
}

void PauseClock::Resume(int64_t monotonic) {
  int64_t s = state_.load();
  while (s < 0 && !state_.compare_exchange_weak(s, monotonic - (-1 - s))) {
  }
}

}  // namespace zorbik
