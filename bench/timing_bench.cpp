// The precision timer's own cost, the stopwatch picture's drawing time, and the speed
// calibration on waits that really sleep, as the desktop machine's do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "game.h"
#include "headless/headless_machine.h"
#include "timing/calibration.h"
#include "timing/timer.h"

namespace zorbik {
namespace {

// The headless machine with the desktop's waits: a sleep to a deadline on the monotonic clock.
class SleepingMachine : public HeadlessMachine {
 public:
  void Wait(int ms) override {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
  }
  int64_t MonotonicMicros() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

template <typename M>
struct Rig {
  M machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
  Rig() {
    machine.Attach(surface, console);
    surface.OpenGraphics(kGraphicsDriver, 1);
  }
};

void BM_TimerStartStop(benchmark::State& state) {
  Rig<SleepingMachine> rig;
  TimerResetAndMeasure(rig.game);
  for (auto _ : state) {
    TimerStart(rig.game);
    TimerStop(rig.game);
    benchmark::DoNotOptimize(rig.game.Timer.Microseconds);
  }
  state.counters["overhead_us"] = rig.game.Timer.TimerOverhead;
}
BENCHMARK(BM_TimerStartStop);

void BM_DrawStopwatch(benchmark::State& state) {
  Rig<HeadlessMachine> rig;
  for (auto _ : state) DrawStopwatch(rig.game);
}
BENCHMARK(BM_DrawStopwatch)->Unit(benchmark::kMillisecond);

// One calibration takes about 6.4 s; the counters give what it measured and the unit it chose.
void BM_SpeedCalibrationOnSleeps(benchmark::State& state) {
  Rig<SleepingMachine> rig;
  TimerResetAndMeasure(rig.game);
  for (auto _ : state) SpeedCalibration(rig.game);
  const PrecisionTimer& t = rig.game.Timer;
  state.counters["measured_s"] = t.Seconds + t.Milliseconds * 1e-3 + t.Microseconds * 1e-6;
  state.counters["delay_unit"] = rig.game.DelayUnit;
}
BENCHMARK(BM_SpeedCalibrationOnSleeps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zorbik
