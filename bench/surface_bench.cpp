// The surface's costly operations: a capture's flood fill of the whole red area, and a thick line.
#include <benchmark/benchmark.h>

#include "pc/palette.h"
#include "pc/surface.h"

namespace zorbik {
namespace {

void DrawPlayfieldColours(Surface& s) {
  s.SetFill(Solid, Blue);
  s.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  s.SetFill(Solid, Red);
  s.FillBar(40, 30, 600, 321);
}

// The largest capture there is: the whole red area, 561 x 292 pixels, bounded by the blue frame.
// The fill alternates between two colours, so every run paints the whole area afresh.
void BM_FloodFillRedArea(benchmark::State& state) {
  Surface s;
  s.EnterGraphicsMode(1);
  DrawPlayfieldColours(s);
  int colour = Green;
  for (auto _ : state) {
    s.SetFill(Solid, colour);
    s.FloodFill(320, 175, Blue);
    benchmark::DoNotOptimize(s.Pixels().data());
    colour = colour == Green ? Magenta : Green;
  }
  state.SetItemsProcessed(state.iterations() * 561 * 292);
}
BENCHMARK(BM_FloodFillRedArea)->Unit(benchmark::kMicrosecond);

// The same with the stopwatch's dotted pattern, which paints Black between its dots.
void BM_FloodFillRedAreaDotted(benchmark::State& state) {
  Surface s;
  s.EnterGraphicsMode(1);
  DrawPlayfieldColours(s);
  for (auto _ : state) {
    s.SetFill(DotFill, LightGray);
    s.FloodFill(320, 175, Blue);
    benchmark::DoNotOptimize(s.Pixels().data());
  }
  state.SetItemsProcessed(state.iterations() * 561 * 292);
}
BENCHMARK(BM_FloodFillRedAreaDotted)->Unit(benchmark::kMicrosecond);

// A thick 600-pixel line in Xor, as the trail and the meanies are drawn.
void BM_ThickLine600(benchmark::State& state) {
  Surface s;
  s.EnterGraphicsMode(1);
  DrawPlayfieldColours(s);
  s.SetDrawMode(Xor);
  s.SetColour(LightCyan);
  s.SetPen(0, 0, 3);
  for (auto _ : state) {
    s.DrawLine(20, 100, 619, 260);
    benchmark::DoNotOptimize(s.Pixels().data());
  }
}
BENCHMARK(BM_ThickLine600)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorbik
