#include "pc/timer_chip.h"

#include "pc/machine.h"

namespace zorbik {

int64_t MachineTimerChip::CountsSinceRestart() {
  const int64_t now = machine_.MonotonicMicros();
  if (!started_) {
    started_ = true;
    restartMicros_ = now;
  }
  const int64_t micros = now > restartMicros_ ? now - restartMicros_ : 0;
  return micros * kTimerChipHz / 1'000'000;
}

void MachineTimerChip::RestartChannel0() {
  // The tick count runs on across a restart; only the phase of the count starts afresh.
  ticksAtRestart_ = ReadTickCount();
  restartMicros_ = machine_.MonotonicMicros();
}

uint16_t MachineTimerChip::ReadTickCount() {
  return static_cast<uint16_t>(ticksAtRestart_ + CountsSinceRestart() / kCountsPerTick);
}

TimerLatch MachineTimerChip::LatchCount() {
  const int64_t counts = CountsSinceRestart();
  // The count reads 65535 at the restart, so an interval that took no time measures nothing.
  TimerLatch latch;
  latch.count = static_cast<uint16_t>(65535 - counts % kCountsPerTick);
  latch.tick = static_cast<uint16_t>(ticksAtRestart_ + counts / kCountsPerTick);
  return latch;
}

}  // namespace zorbik
