// The PC's interval timer, channel 0, and the system tick count kept beside it: the two clocks the
// precision timer combines. The desktop and the headless machine both derive them from the
// machine's monotonic clock; tests may put a scripted chip in their place.
#pragma once

#include <cstdint>

namespace zorbik {

class Machine;

// Channel 0 counts down at this rate; the tick count grows by one every full period.
constexpr int64_t kTimerChipHz = 1'193'182;
constexpr int64_t kCountsPerTick = 65536;

// A count latched from channel 0 together with the tick count of the same instant.
struct TimerLatch {
  uint16_t count = 0;
  uint16_t tick = 0;
};

class TimerChip {
 public:
  virtual ~TimerChip() = default;
  // Channel 0 starts a full period of 65536 counts (rate generator), so every later tick falls
  // exactly 65536 counts after the previous one.
  virtual void RestartChannel0() = 0;
  // The low word of the system tick count.
  virtual uint16_t ReadTickCount() = 0;
  // Latches channel 0's count and reads it with the tick count, as one uninterrupted step.
  virtual TimerLatch LatchCount() = 0;
};

// Both clocks from Machine::MonotonicMicros.
class MachineTimerChip : public TimerChip {
 public:
  explicit MachineTimerChip(Machine& machine) : machine_(machine) {}

  void RestartChannel0() override;
  uint16_t ReadTickCount() override;
  TimerLatch LatchCount() override;

  // The chip as it stands, for a replay that must begin where a game began.
  struct State {
    bool started = false;
    int64_t restartMicros = 0;
    uint16_t ticksAtRestart = 0;
  };
  State SaveState() const { return {started_, restartMicros_, ticksAtRestart_}; }
  void RestoreState(const State& s) {
    started_ = s.started;
    restartMicros_ = s.restartMicros;
    ticksAtRestart_ = s.ticksAtRestart;
  }

 private:
  // Counts since the last restart (or since the first use).
  int64_t CountsSinceRestart();

  Machine& machine_;
  bool started_ = false;
  int64_t restartMicros_ = 0;
  uint16_t ticksAtRestart_ = 0;
};

}  // namespace zorbik
