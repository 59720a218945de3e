/*
 * Measures intervals by joining two clocks: the chip's falling count gives the part below one
 * tick, the tick count gives the whole ticks. The state lives in Game's Timer, so one interval
 * runs at a time. TimerStart zeroes the result and TimerStop fills it; reading in between gives
 * zeros. TimerReset and TimerResume set flags that the next TimerStop acts on once and clears.
 */
#include "timing/timer.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace zorbik {

namespace {

// Microseconds per chip count are 8381 / 10000, the remainder rounded half up.
constexpr uint32_t kMicrosPerCountTimes10000 = 8381;
constexpr uint32_t kMicrosPerTick = 54925;

}  // namespace

void TimerReset(Game& g) {
  PrecisionTimer& t = g.Timer;
  t.CalibrateNext = true;
  t.TimerOverhead = 0;
  t.AccumulateNext = false;
}

void TimerStart(Game& g) {
  PrecisionTimer& t = g.Timer;
  t.Seconds = 0;
  t.Milliseconds = 0;
  t.Microseconds = 0;
  // The count restarts before StartTick is read, so that both parts of the measurement begin
  // together.
  g.timerChip->RestartChannel0();
  t.StartTick = g.timerChip->ReadTickCount();
}

void TimerStop(Game& g) {
  PrecisionTimer& t = g.Timer;
  const TimerLatch latch = g.timerChip->LatchCount();

  // The count falls from 65535. A full run of 65535 counts gives a product of 549248835, which
  // fits 32 bits and rounds to 54925 microseconds, one tick.
  const uint32_t counts = 65535u - latch.count;
  const uint32_t product = counts * kMicrosPerCountTimes10000;
  uint16_t us = static_cast<uint16_t>(product / 10000 + (product % 10000 >= 5000 ? 1 : 0));

  // The cast keeps the difference modulo 65536, so a tick count that wraps from 65535 to 1 still
  // gives 2 ticks.
  const uint16_t ticks = static_cast<uint16_t>(latch.tick - t.StartTick);
  uint16_t tickMs = static_cast<uint16_t>(uint32_t{ticks} * kMicrosPerTick / 1000);
  const uint16_t tickUs = static_cast<uint16_t>(uint32_t{ticks} * kMicrosPerTick % 1000);

  // A result is never negative: an interval shorter than the overhead counts as nothing.
  if (tickMs == 0 && us < t.TimerOverhead) us = t.TimerOverhead;
  us = static_cast<uint16_t>(us + tickUs);
  // The stored overhead is below 1000, so one borrowed millisecond is enough: 40 ticks and 3
  // microseconds, less an overhead of 5, turn 2197 ms and 3 into 2196 ms and 998.
  if (us < t.TimerOverhead) {
    tickMs = static_cast<uint16_t>(tickMs - 1);
    us = static_cast<uint16_t>(us + 1000);
  }
  us = static_cast<uint16_t>(us - t.TimerOverhead);

  // Milliseconds and Seconds are only written on a carry; TimerStart zeroed them.
  if (us >= 1000) {
    t.Milliseconds = static_cast<uint16_t>(us / 1000);
    us = static_cast<uint16_t>(us % 1000);
  }
  t.Milliseconds = static_cast<uint16_t>(t.Milliseconds + tickMs);
  if (t.Milliseconds >= 1000) {
    t.Seconds = static_cast<uint16_t>(t.Milliseconds / 1000);
    t.Milliseconds = static_cast<uint16_t>(t.Milliseconds % 1000);
  }
  t.Microseconds = us;

  // TimerReset left the overhead at 0, so this result is the raw cost of a start and stop. It is
  // stored before any saved time is added.
  if (t.CalibrateNext) {
    t.TimerOverhead = t.Microseconds;
    t.CalibrateNext = false;
  }
  if (t.AccumulateNext) {
    t.AccumulateNext = false;
    // Carries run upwards: 999 and 2 microseconds leave 1 and pass one millisecond on.
    t.Microseconds = static_cast<uint16_t>(t.Microseconds + t.SavedMicroseconds);
    t.Milliseconds = static_cast<uint16_t>(t.Milliseconds + t.Microseconds / 1000);
    t.Microseconds = static_cast<uint16_t>(t.Microseconds % 1000);
    t.Milliseconds = static_cast<uint16_t>(t.Milliseconds + t.SavedMilliseconds);
    t.Seconds = static_cast<uint16_t>(t.Seconds + t.Milliseconds / 1000);
    t.Milliseconds = static_cast<uint16_t>(t.Milliseconds % 1000);
    t.Seconds = static_cast<uint16_t>(t.Seconds + t.SavedSeconds);
  }
}

void TimerRead(const Game& g, uint16_t& microseconds, uint16_t& milliseconds, uint16_t& seconds) {
  microseconds = g.Timer.Microseconds;
  milliseconds = g.Timer.Milliseconds;
  seconds = g.Timer.Seconds;
}

void TimerResume(Game& g) {
  PrecisionTimer& t = g.Timer;
  // The result is copied first, because TimerStart zeroes it.
  t.SavedSeconds = t.Seconds;
  t.SavedMilliseconds = t.Milliseconds;
  t.SavedMicroseconds = t.Microseconds;
  t.AccumulateNext = true;
  TimerStart(g);
}

namespace {

std::string ReportText(const Game& g) {
  return "Seconds: " + std::to_string(g.Timer.Seconds) + "\r\n" +
         "Milli-seconds: " + std::to_string(g.Timer.Milliseconds) + "\r\n" +
         "Micro-seconds: " + std::to_string(g.Timer.Microseconds) + "\r\n";
}

}  // namespace

void TimerReport(const Game& g, std::ostream& out) {
  out << ReportText(g);
  out.flush();
}

// Through stdio rather than std::cout: a program that names std::cout constructs all the standard
// streams and their locale before main, which would hold back every start.
void TimerReport(const Game& g) {
  std::fputs(ReportText(g).c_str(), stdout);
  std::fflush(stdout);
}

void TimerResetAndMeasure(Game& g) {
  TimerReset(g);
  TimerStart(g);
  TimerStop(g);
}

}  // namespace zorbik
