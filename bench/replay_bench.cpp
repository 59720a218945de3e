// Replays: what recording adds to a step of play (the main loop's look at the keys and a meanie
// step, side by side with the recorder off and on), a checksum of the game's state, writing a
// ten-minute game's file, and verifying the golden replays.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "flow/recorded_game.h"
#include "game.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "replay/format.h"
#include "replay/recorder.h"
#include "replay/run.h"
#include "screens/hud.h"

namespace zorbik {
namespace {

// A game in play on the headless machine, talking to it directly or through a recorder that is
// recording.
struct PlayWorld {
  explicit PlayWorld(bool record) : recorder(machine) {
    Machine& m = record ? static_cast<Machine&>(recorder) : machine;
    console = std::make_unique<Console>(m);
    surface = std::make_unique<Surface>([this] { console->ShowBlankScreen(); });
    game = std::make_unique<Game>(*surface, *console, m);
    machine.Attach(*surface, *console);
    machine.SetTimeBudget(int64_t{1} << 40);
    machine.SetCallBudget(int64_t{1} << 60);
    surface->OpenGraphics(kGraphicsDriver, 1);
    Game& g = *game;
    g.SpeedSetting = 10;
    g.SoundOff = true;
    PlaceMeanies(g);
    DrawPlayfield(g);
    DrawHud(g);
    ResetPlayer(g);
    if (record) NoteGameBegins(g, GameOpening::SignIn);
  }
  HeadlessMachine machine;
  Recorder recorder;
  std::unique_ptr<Console> console;
  std::unique_ptr<Surface> surface;
  std::unique_ptr<Game> game;
};

// The main loop with no key pressed: a look at the keys and a meanie step, as in play.
void PlaySteps(benchmark::State& state, bool record) {
  PlayWorld w(record);
  Game& g = *w.game;
  for (auto _ : state) {
    if (!g.console.KeyWaiting()) StepMeanies(g);
  }
  benchmark::DoNotOptimize(g.Meanies[0].X1);
}
void BM_PlayStepRecordingOff(benchmark::State& state) {
  PlaySteps(state, false);
}
void BM_PlayStepRecordingOn(benchmark::State& state) {
  PlaySteps(state, true);
}
BENCHMARK(BM_PlayStepRecordingOff)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlayStepRecordingOn)->Unit(benchmark::kNanosecond);

// The checksum a recording takes every two seconds of play.
void BM_GameChecksum(benchmark::State& state) {
  PlayWorld w(false);
  for (auto _ : state) benchmark::DoNotOptimize(GameChecksum(*w.game));
}
BENCHMARK(BM_GameChecksum)->Unit(benchmark::kMicrosecond);

// Ten minutes of steps at 10 ms on a clock with a little jitter, as a window records them.
Recording TenMinutes() {
  Recording r;
  AnswerWriter w;
  int64_t t = 3'600'000, micros = 0;
  uint32_t jitter = 12345;
  for (int i = 0; i < 60'000; ++i) {
    jitter = jitter * 1103515245u + 12345u;
    micros += 10'100 + (jitter >> 16) % 200;
    t = 3'600'000 + micros / 10'000;
    w.Add({AnswerKind::ReadTime, t, 0});
    w.Add({AnswerKind::KeyWaiting, i % 150 == 0 ? 1 : 0, 0});
    if (i % 150 == 0) w.Add({AnswerKind::ReadKeyCode, "HPMK"[i / 150 % 4], 0});
    if (i % 200 == 199) w.Add({AnswerKind::Checkpoint, static_cast<int64_t>(jitter), 0});
  }
  r.records = w.Finish();
  r.header.answers = w.Count();
  return r;
}

void BM_EncodeTenMinutes(benchmark::State& state) {
  const Recording r = TenMinutes();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = EncodeReplay(r).size();
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeTenMinutes)->Unit(benchmark::kMillisecond);

// Every golden replay verified, as `make test` does.
void BM_VerifyGoldenReplays(benchmark::State& state) {
  std::vector<Recording> games;
  for (const auto& item : std::filesystem::directory_iterator(ZORBIK_REPLAYS_DIR)) {
    if (item.path().extension() != ".zrp") continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ReplayFault fault;
    if (auto r = DecodeReplay(text.str(), fault)) games.push_back(*r);
  }
  for (auto _ : state) {
    for (const Recording& r : games) benchmark::DoNotOptimize(RunReplay(r, nullptr).score);
  }
}
BENCHMARK(BM_VerifyGoldenReplays)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorbik
