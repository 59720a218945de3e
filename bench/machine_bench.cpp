// The desktop machine's timing: how far a wait overshoots its deadline, and what one present of
// the window costs: a frame of play, the whole picture and a turn of the blink.
//
// The waits run without a window. The presents use the X display when DISPLAY is set (run them
// under Xvfb: bench/measure.sh does), else SDL's invisible "dummy" driver, whose window surface
// is drawn the same way but handed to nobody.
#include <SDL_error.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "desktop/sdl_machine.h"
#include "desktop/sdl_window.h"
#include "game.h"
#include "pc/console.h"
#include "pc/palette.h"
#include "pc/scaler.h"
#include "pc/surface.h"
#include "play/meanies.h"
#include "play/playfield.h"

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

// The pace of play: the period of one meanie step at speed 10 (a 10 ms pause, the move, the hit
// test and a published frame), over 500 steps; its deviation from 10 ms in microseconds.
void BM_MeanieStepPeriod(benchmark::State& state) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  Console console(machine);
  Surface surface([&] { console.ShowBlankScreen(); });
  machine.Attach(surface, console);
  Game game(surface, console, machine);
  surface.OpenGraphics(kGraphicsDriver, 1);
  game.SpeedSetting = 10;
  game.SoundOff = true;
  DrawPlayfield(game);
  PlaceMeanies(game);
  std::vector<double> deviationUs;
  for (auto _ : state) {
    auto last = Clock::now();
    for (int i = 0; i < 500; ++i) {
      StepMeanies(game);
      const auto now = Clock::now();
      deviationUs.push_back(std::chrono::duration<double, std::micro>(now - last).count() -
                            10000.0);
      last = now;
    }
  }
  state.counters["median_us"] = Percentile(deviationUs, 0.5);
  state.counters["p99_us"] = Percentile(deviationUs, 0.99);
}
BENCHMARK(BM_MeanieStepPeriod)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// WaitRetrace: the time to the next 60 Hz refresh, at most one refresh.
void BM_WaitRetrace(benchmark::State& state) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  for (auto _ : state) machine.WaitRetrace();
}
BENCHMARK(BM_WaitRetrace)->Iterations(120)->Unit(benchmark::kMillisecond);

// One window of each size for all the runs: opening it is not what is measured.
class PresentFixture {
 public:
  PresentFixture(int width, int height, Presenter presenter)
      : machine_(Options(width, height, presenter)),
        console_(machine_),
        surface_([this] { console_.ShowBlankScreen(); }),
        game_(surface_, console_, machine_) {
    machine_.Attach(surface_, console_);
  }
  static SdlOptions Options(int width, int height, Presenter presenter) {
    setenv("SDL_VIDEODRIVER", std::getenv("DISPLAY") != nullptr ? "x11" : "dummy", 0);
    return SdlOptions{.window = true,
                      .audio = false,
                      .windowWidth = width,
                      .windowHeight = height,
                      .presenter = presenter};
  }
  SdlMachine machine_;
  Console console_;
  Surface surface_;
  Game game_;
};

// The presenters side by side: 0, our pixels put straight onto X11 (what the game uses on an X
// display without a GPU); 1, SDL's window surface (elsewhere, and before).
Presenter PresenterOf(int64_t arg) {
  return arg == 0 ? Presenter::X11 : Presenter::Surface;
}

PresentFixture& Fixture(int width, int height, Presenter presenter) {
  static std::map<std::tuple<int, int, Presenter>, std::unique_ptr<PresentFixture>> fixtures;
  auto& f = fixtures[{width, height, presenter}];
  if (!f) f = std::make_unique<PresentFixture>(width, height, presenter);
  return *f;
}

bool DisplayOrSkip(PresentFixture& f, benchmark::State& state) {
  if (f.machine_.DisplayPresent()) return true;
  state.SkipWithError((std::string("no display: ") + SDL_GetError()).c_str());
  return false;
}

// The present of a typical frame of play: a meanie's move (its fan of lines drawn afresh by the
// game's own step) and a marker step along the frame. Only the present is timed.
void BM_PresentPlayFrame(benchmark::State& state) {
  PresentFixture& f = Fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                              PresenterOf(state.range(2)));
  if (!DisplayOrSkip(f, state)) return;
  Game& game = f.game_;
  f.surface_.OpenGraphics(kGraphicsDriver, 1);
  game.SpeedSetting = 0;  // the step's pause is no part of the present
  game.SoundOff = true;
  DrawPlayfield(game);
  PlaceMeanies(game);
  f.machine_.PresentNow();
  int markerX = 40;
  for (auto _ : state) {
    StepMeanies(game);
    f.surface_.SetFill(Solid, Blue);
    f.surface_.FillBar(markerX - 2, 322, markerX + 1, 325);
    markerX = markerX >= 596 ? 40 : markerX + 4;
    f.surface_.SetFill(Solid, White);
    f.surface_.FillBar(markerX - 2, 322, markerX + 1, 325);
    const auto start = Clock::now();
    f.machine_.PresentNow();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_PresentPlayFrame)
    ->ArgsProduct({{1280}, {960}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// One present of a graphics frame that changed everywhere: every tile scaled and pushed.
void BM_PresentWholePicture(benchmark::State& state) {
  PresentFixture& f = Fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                              PresenterOf(state.range(2)));
  if (!DisplayOrSkip(f, state)) return;
  DrawSomething(f.surface_);
  int colour = 2;
  for (auto _ : state) {
    f.surface_.SetFill(Solid, colour);
    f.surface_.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
    colour = colour == 2 ? 14 : 2;
    f.machine_.PresentNow();
  }
}
BENCHMARK(BM_PresentWholePicture)
    ->ArgsProduct({{1280}, {960}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// A turn of the blink on a text screen: only the blinking cells are drawn again. Argument 0: the
// title's kind of blink, a key name of eight cells on each of four rows; 1: a banner of four
// whole rows.
void BM_PresentBlinkTurn(benchmark::State& state) {
  const bool banner = state.range(0) == 1;
  PresentFixture& f = Fixture(1280, 960, PresenterOf(state.range(1)));
  if (!DisplayOrSkip(f, state)) return;
  Frame frame;
  frame.graphics = false;
  for (std::size_t cell = 0; cell < frame.cells.size() / 2; ++cell) {
    frame.cells[cell * 2] = static_cast<uint8_t>('A' + cell % 26);
    const std::size_t row = cell / kColumns;
    const std::size_t column = cell % kColumns;
    const bool blinks =
        row >= 14 && row < 22 && row % 2 == 0 && (banner || (column >= 20 && column < 28));
    frame.cells[cell * 2 + 1] = blinks ? 0xCE : 0x1F;
  }
  frame.cursorColumn = 10;
  frame.cursorRow = 12;
  SdlWindow window;
  if (!window.Open(
          WindowOptions{.width = 1280, .height = 960, .presenter = PresenterOf(state.range(1))})) {
    state.SkipWithError("no window");
    return;
  }
  bool blink = true;
  window.Present(frame, std::nullopt, blink, true);
  for (auto _ : state) {
    blink = !blink;
    window.Present(frame, std::nullopt, blink, true);
  }
}
BENCHMARK(BM_PresentBlinkTurn)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The scaler alone, no display: the whole 1280x960 window from a canvas.
void BM_ScaleWholeWindow(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  WindowPalette palette{};
  for (std::size_t i = 0; i < 16; ++i) palette[i] = static_cast<uint32_t>(i) * 0x10101u;
  const Scaler scaler(width, height, palette);
  std::vector<uint8_t> canvas(kSurfaceWidth * kSurfaceHeight);
  for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<uint8_t>(i / 7 % 16);
  std::vector<uint32_t> window(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    scaler.ScaleWhole(canvas.data(), window.data(), width);
    benchmark::DoNotOptimize(window.data());
  }
}
BENCHMARK(BM_ScaleWholeWindow)
    ->ArgsProduct({{1280}, {960}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorbik
