// The level screens' drawing costs: each frame of the rising panel has to be drawn well within a
// display refresh for the rise to keep its pace.
#include <benchmark/benchmark.h>

#include "game.h"
#include "game_fixture.h"
#include "headless/headless_machine.h"
#include "levels/levels.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {
namespace {

struct BenchGame : GameFixture {
  BenchGame() {
    game.SoundOff = true;
    PlaceMeanies(game);
    DrawPlayfield(game);
    DrawHud(game);
    ResetPlayer(game);
  }
};

// All 31 frames, each published as the real machine publishes it.
void BM_PanelBackdrop(benchmark::State& state) {
  BenchGame b;
  for (auto _ : state) PanelBackdrop(b.game);
  state.counters["frames"] = benchmark::Counter(31.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanelBackdrop)->Unit(benchmark::kMillisecond);

// A whole level end with the key already waiting: panel, texts, awards, the fresh field and HUD.
void BM_CompleteLevel(benchmark::State& state) {
  BenchGame b;
  Game& g = b.game;
  for (auto _ : state) {
    state.PauseTiming();
    g.Level = 3;
    g.Coverage = 60;
    b.machine.Type({'x'});
    state.ResumeTiming();
    CompleteLevel(g);
    state.PauseTiming();
    g.console.ReadKeyCode();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CompleteLevel)->Unit(benchmark::kMillisecond);

// A zap with an open trail of 60 steps: the burst twice, the erase and the trail painted back.
void BM_LoseLife(benchmark::State& state) {
  BenchGame b;
  Game& g = b.game;
  for (auto _ : state) {
    state.PauseTiming();
    g.Lives = 5;
    g.TurnList = {{320, 324}};
    g.TurnCount = 1;
    g.PlayerX = 320;
    g.PlayerY = 144;
    g.TrailSteps = 60;
    g.Zapped = true;
    state.ResumeTiming();
    LoseLife(g);
  }
}
BENCHMARK(BM_LoseLife)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorbik
