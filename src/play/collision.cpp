// The hit test: points recorded beside the open trail, probed after every meanie step. A point
// that shows anything but Red or Blue has a meanie copy (or something else) over it.
#include "play/collision.h"

#include <algorithm>

#include "pc/palette.h"
#include "play/playfield.h"

namespace zorbik {

namespace {

// Entries 1 to 276 of the table are used; entry 0 stays unused.
constexpr int kSampleCapacity =
    static_cast<int>(std::tuple_size_v<decltype(Game::TrailSamples)>) - 1;

bool Disturbed(const Game& g, TrailPoint p) {
  const int colour = ColourProbe(g, p.x, p.y);
  return colour != Red && colour != Blue;
}

TrailPoint At(int x, int y) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

}  // namespace

void RecordTrailSample(Game& g) {
  if (g.TrailSteps != g.NextSampleStep) return;
  // A trail longer than the table keeps its samples so far and records no more.
  if (g.SampleCount >= kSampleCapacity) return;
  g.SampleCount = static_cast<int16_t>(g.SampleCount + 1);
  g.NextSampleStep = static_cast<int16_t>(g.NextSampleStep + 1);
  const int px = g.PlayerX, py = g.PlayerY;
  TrailSample& sample = g.TrailSamples[static_cast<std::size_t>(g.SampleCount)];
  // Three pixels right of a vertical path or below a horizontal one, covering the head and the
  // two pixels behind it.
  if (g.StepY < 0) {
    sample = {At(px + 3, py), At(px + 3, py + 1), At(px + 3, py + 2)};
  } else if (g.StepY > 0) {
    sample = {At(px + 3, py), At(px + 3, py - 1), At(px + 3, py - 2)};
  } else if (g.StepX < 0) {
    sample = {At(px, py + 3), At(px + 1, py + 3), At(px + 2, py + 3)};
  } else {
    sample = {At(px, py + 3), At(px - 1, py + 3), At(px - 2, py + 3)};
  }
}

void CheckTrailHits(Game& g) {
  // The older half is walked beside the newer half; an odd newest entry waits for the next call.
  const int half = std::clamp<int>(g.SampleCount, 0, kSampleCapacity) / 2;
  for (int k = 1; k <= half; ++k) {
    const TrailSample& a = g.TrailSamples[static_cast<std::size_t>(k)];
    const TrailSample& b = g.TrailSamples[static_cast<std::size_t>(half + k)];
    const TrailPoint pointsA[3] = {a.P1, a.P2, a.P3};
    const TrailPoint pointsB[3] = {b.P1, b.P2, b.P3};
    for (int j = 0; j < 3; ++j) {
      if (Disturbed(g, pointsA[j]) || Disturbed(g, pointsB[j])) {
        // The newer entry's point is the one reported, and the last hit found wins.
        g.Zapped = true;
        g.HitX = pointsB[j].x;
        g.HitY = pointsB[j].y;
        if (g.DemoMode) g.DemoHit = true;
      }
    }
  }
}

}  // namespace zorbik
