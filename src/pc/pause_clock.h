// The game's clock on a machine that can be paused: the monotonic clock less the spans spent
// paused, so that waits, the timer chip, the speed calibration and the text blink see no time
// pass while the game is paused. Any thread may read it while another pauses or resumes: it
// never sees half a change.
#pragma once

#include <atomic>
#include <cstdint>

namespace zorbik {

class PauseClock {
 public:
  // All arguments are readings of the underlying monotonic clock, in microseconds, never
  // running backwards.

  // The game time at that reading: while paused, the moment the pause began.
  int64_t GameTime(int64_t monotonic) const;
  // The reading at which the game time reaches gameUs, if no pause comes first.
  int64_t MonotonicAt(int64_t gameUs) const;

  // Pausing twice, or resuming a clock that runs, changes nothing.
  void Pause(int64_t monotonic);
  void Resume(int64_t monotonic);
  bool Paused() const { return state_.load() < 0; }
  // All the time spent paused so far, the running pause included.
  int64_t PausedTotal(int64_t monotonic) const { return monotonic - GameTime(monotonic); }

 private:
  // One word, so that a reader never sees half a change: while running, the time spent paused
  // so far (game time = monotonic - state); while paused, -1 - the game time it stopped at.
  std::atomic<int64_t> state_{0};
};

}  // namespace zorbik
