// The costs of play that the frame rate leans on: a capture, and a meanie step with a full hit
// test.
#include <benchmark/benchmark.h>

#include "game.h"
#include "game_fixture.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/palette.h"
#include "pc/surface.h"
#include "play/capture.h"
#include "play/collision.h"
#include "play/meanies.h"
#include "play/playfield.h"

namespace zorbik {
namespace {

struct BenchGame : GameFixture {
  BenchGame() {
    DrawPlayfield(game);
    game.SoundOff = true;
  }
};

// A fresh red area with a straight cut at x: at 300 the fill takes about half of it; at 40 the
// cut runs down the red area's edge and parts nothing, so nothing is filled and what is left is
// the capture's own work (the erase, the Blue trail, the probes, weighing the parts, the grid,
// the HUD).
void CaptureAt(benchmark::State& state, int16_t x) {
  BenchGame b;
  Game& g = b.game;
  for (auto _ : state) {
    state.PauseTiming();
    g.surface.SetDrawMode(Copy);
    g.surface.SetFill(Solid, Red);
    g.surface.FillBar(40, 30, 600, 321);
    g.TurnList = {{x, 324}};
    g.TurnCount = 1;
    g.PlayerX = x;
    g.PlayerY = 27;
    g.TrailSteps = 90;
    g.Score = 0;
    state.ResumeTiming();
    CaptureRegion(g);
  }
  benchmark::DoNotOptimize(g.Coverage);
}
void BM_CaptureHalfTheField(benchmark::State& state) {
  CaptureAt(state, 300);
}
void BM_CaptureWithoutFill(benchmark::State& state) {
  CaptureAt(state, 40);
}
BENCHMARK(BM_CaptureHalfTheField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureWithoutFill)->Unit(benchmark::kMicrosecond);

// A trail of eight points, more than the seed rules know: the capture fills the smaller of the
// two parts it weighs.
// A staircase of seven points from the bottom frame to the top, the marker on the top frame.
void LayStaircaseTrail(Game& g) {
  g.TurnList = {{100, 324}, {100, 300}, {140, 300}, {140, 270}, {180, 270}, {180, 240}, {220, 240}};
  g.TurnCount = 7;
  g.PlayerX = 220;
  g.PlayerY = 27;
  g.TrailSteps = 90;
}

void BM_CaptureOfEightPoints(benchmark::State& state) {
  BenchGame b;
  Game& g = b.game;
  for (auto _ : state) {
    state.PauseTiming();
    g.surface.SetDrawMode(Copy);
    g.surface.SetFill(Solid, Red);
    g.surface.FillBar(40, 30, 600, 321);
    LayStaircaseTrail(g);
    state.ResumeTiming();
    CaptureRegion(g);
  }
  benchmark::DoNotOptimize(g.Coverage);
}
BENCHMARK(BM_CaptureOfEightPoints)->Unit(benchmark::kMicrosecond);

// A field cut up by earlier lines, 34 columns of it between Blue lines and each column halved,
// with a staircase through the middle: the most runs of ground the capture has to weigh.
void BM_CaptureOnAFieldOfManyLines(benchmark::State& state) {
  BenchGame b;
  Game& g = b.game;
  for (auto _ : state) {
    state.PauseTiming();
    Surface& s = g.surface;
    s.SetDrawMode(Copy);
    s.SetFill(Solid, Red);
    s.FillBar(40, 30, 600, 321);
    s.SetColour(Blue);
    s.SetPen(Solid, 0, 3);
    for (int x = 56; x < 600; x += 16) {
      s.DrawLine(x, 30, x, 321);
      s.DrawLine(x - 14, 100 + x % 7 * 20, x, 100 + x % 7 * 20);
    }
    LayStaircaseTrail(g);
    state.ResumeTiming();
    CaptureRegion(g);
  }
  benchmark::DoNotOptimize(g.Coverage);
}
BENCHMARK(BM_CaptureOnAFieldOfManyLines)->Unit(benchmark::kMicrosecond);

// One meanie move without a pause, then the hit test over a full table of samples on the red
// area (none of them hit, so every point is probed and nothing stops the walk).
void BM_MeanieStepWithFullHitTest(benchmark::State& state) {
  BenchGame b;
  Game& g = b.game;
  g.SpeedSetting = 0;
  PlaceMeanies(g);
  for (int i = 1; i <= 276; ++i) {
    const auto x = static_cast<int16_t>(44 + 2 * i), y = static_cast<int16_t>(300);
    g.TrailSamples[static_cast<std::size_t>(i)] = {
        {x, y}, {x, static_cast<int16_t>(y + 1)}, {x, static_cast<int16_t>(y + 2)}};
  }
  g.SampleCount = 276;
  for (auto _ : state) {
    StepMeanies(g);
    g.Zapped = false;
  }
  benchmark::DoNotOptimize(g.HitX);
}
BENCHMARK(BM_MeanieStepWithFullHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorbik
