// The desktop machine's timing: how far a wait overshoots its deadline, and what one present of
// the window costs at the default 1280x960.
//
// The waits run without a window. The presents use the X display when DISPLAY is set (run them
// under Xvfb: bench/measure.sh does), else SDL's invisible "dummy" driver, whose software
// renderer scales the same way but hands the picture to nobody.
#include <SDL_error.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/sdl_machine.h"
#include "platform/surface.h"

namespace zorbik {
namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

// A playfield-like picture, so a publish copies a real graphics frame as in play.
void DrawSomething(Surface& s) {
  s.OpenGraphics(kGraphicsDriver, 1);
  s.SetFill(Solid, 1);
  s.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  s.SetFill(Solid, 4);
  s.FillBar(40, 30, 600, 321);
}

// Overshoot of Wait(ms) past its deadline, in microseconds: median and 99th percentile. Each
// wait also publishes a graphics frame, as it does in play.
void BM_WaitOvershoot(benchmark::State& state) {
  const int ms = static_cast<int>(state.range(0));
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  Console console(machine);
  Surface surface([&] { console.ShowBlankScreen(); });
  DrawSomething(surface);
  machine.Attach(surface, console);
  std::vector<double> overshootUs;
  for (auto _ : state) {
    const auto start = Clock::now();
    machine.Wait(ms);
    const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    overshootUs.push_back(took - ms * 1000.0);
  }
  state.counters["median_us"] = Percentile(overshootUs, 0.5);
  state.counters["p99_us"] = Percentile(overshootUs, 0.99);
  state.counters["max_us"] = Percentile(overshootUs, 1.0);
}
BENCHMARK(BM_WaitOvershoot)->Arg(1)->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitOvershoot)->Arg(10)->Iterations(500)->Unit(benchmark::kMillisecond);

// WaitRetrace: the time to the next 60 Hz refresh, at most one refresh.
void BM_WaitRetrace(benchmark::State& state) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  for (auto _ : state) machine.WaitRetrace();
}
BENCHMARK(BM_WaitRetrace)->Iterations(120)->Unit(benchmark::kMillisecond);

class PresentFixture {
 public:
  PresentFixture()
      : machine_(Options()), console_(machine_), surface_([this] { console_.ShowBlankScreen(); }) {
    machine_.Attach(surface_, console_);
  }
  static SdlOptions Options() {
    setenv("SDL_VIDEODRIVER", std::getenv("DISPLAY") != nullptr ? "x11" : "dummy", 0);
    return SdlOptions{.window = true, .audio = false, .windowWidth = 1280, .windowHeight = 960};
  }
  SdlMachine machine_;
  Console console_;
  Surface surface_;
};

// One window for all the runs: opening it is not what is measured.
PresentFixture& Fixture() {
  static PresentFixture fixture;
  return fixture;
}

// One present of a graphics frame that changed everywhere: the whole way from colour indices
// through the integer prescale and the smooth scaling to the window.
void BM_PresentGraphics(benchmark::State& state) {
  PresentFixture& f = Fixture();
  if (!f.machine_.DisplayPresent()) {
    state.SkipWithError((std::string("no display: ") + SDL_GetError()).c_str());
    return;
  }
  DrawSomething(f.surface_);
  int colour = 2;
  for (auto _ : state) {
    f.surface_.SetFill(Solid, colour);
    f.surface_.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
    colour = colour == 2 ? 14 : 2;
    f.machine_.Wait(0);  // publishes
    f.machine_.PresentNow();
  }
}
BENCHMARK(BM_PresentGraphics)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One present of a move in play: a meanie's worth of rows changed. The software renderer redraws
// only that band; other renderers draw the whole picture.
void BM_PresentMove(benchmark::State& state) {
  PresentFixture& f = Fixture();
  if (!f.machine_.DisplayPresent()) {
    state.SkipWithError((std::string("no display: ") + SDL_GetError()).c_str());
    return;
  }
  DrawSomething(f.surface_);
  int colour = 2;
  for (auto _ : state) {
    f.surface_.SetFill(Solid, colour);
    f.surface_.FillBar(300, 150, 340, 200);
    colour = colour == 2 ? 14 : 2;
    f.machine_.Wait(0);
    f.machine_.PresentNow();
  }
}
BENCHMARK(BM_PresentMove)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The blinking title's present: the picture of each phase comes from the cache.
void BM_PresentBlinkingText(benchmark::State& state) {
  PresentFixture& f = Fixture();
  if (!f.machine_.DisplayPresent()) {
    state.SkipWithError((std::string("no display: ") + SDL_GetError()).c_str());
    return;
  }
  f.surface_.LeaveGraphics();  // a text screen, blanked
  for (int row = 3; row <= 22; ++row) {
    f.console_.PutText(4, row, 148, "######## blinking banner ######## blinking banner ########");
  }
  f.machine_.Wait(0);
  for (auto _ : state) f.machine_.PresentNow();
}
BENCHMARK(BM_PresentBlinkingText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zorbik
