// A capture: the open trail turns Blue, one side of it is filled, and the share of the
// playfield that is no longer red becomes the coverage and the score.
#include "play/capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {

namespace {

// The seed steps off the trail by this much; a horizontal straight cut steps one pixel more.
constexpr int kSeedOffset = 4;
constexpr int kHorizontalSeedOffset = 5;
// Where ties between the two sides of a straight cut are split.
constexpr int kTieSplitX = 320;
constexpr int kTieSplitY = 160;

constexpr double kGridPointWeight = 53;
constexpr double kReferenceArea = 161280;

struct Point {
  int x = 0, y = 0;
};

bool OnSurface(Point p) {
  return p.x >= 0 && p.y >= 0 && p.x < kSurfaceWidth && p.y < kSurfaceHeight;
}

bool IsRed(const Game& g, int x, int y) {
  return ColourProbe(g, x, y) == Red;
}

// How many points of the turn list are held: never more than the list really has.
int HeldTurns(const Game& g) {
  return std::clamp<int>(g.TurnCount, 0, static_cast<int>(g.TurnList.size()));
}

// Entry i of the turn list, counted from 1.
Point Turn(const Game& g, int i) {
  const TrailPoint& p = g.TurnList[static_cast<std::size_t>(i - 1)];
  return {p.x, p.y};
}

// Moves one coordinate of the seed a few pixels from `from` towards `towards`; level keeps it.
int StepToward(int from, int towards, int offset, int keep) {
  if (towards > from) return from + offset;
  if (towards < from) return from - offset;
  return keep;
}

// The non-red probes at `count` points, every 2 pixels from (x, y) in the direction (dx, dy).
int NonRedProbes(const Game& g, int x, int y, int dx, int dy, int count) {
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsRed(g, x + i * dx, y + i * dy)) ++found;
  }
  return found;
}

// A straight cut: the side whose probes find more ground that is not red lies nearer the blue
// area, so it is the smaller side; a tie goes towards the nearer edge of the screen.
Point StraightCutSeed(const Game& g, Point seed) {
  const Point start = Turn(g, 1), end = Turn(g, 2);
  if (start.x == end.x) {
    const int x = start.x;
    const int y = (start.y + end.y) / 2;
    const int left = NonRedProbes(g, x - 80, y, 2, 0, 40);
    const int right = NonRedProbes(g, x + 2, y, 2, 0, 39);
    if (left == right) {
      if (x > kTieSplitX) seed.x = x + kSeedOffset;
      if (x < kTieSplitX) seed.x = x - kSeedOffset;
    }
    if (left > right) seed.x = x - kSeedOffset;
    if (left < right) seed.x = x + kSeedOffset;
    seed.y = y;
  }
  if (start.y == end.y) {
    const int y = start.y;
    const int x = (start.x + end.x) / 2;
    const int up = NonRedProbes(g, x, y - 40, 0, 2, 20);
    const int down = NonRedProbes(g, x, y + 2, 0, 2, 19);
    if (up == down) {
      if (y > kTieSplitY) seed.y = y + kHorizontalSeedOffset;
      if (y < kTieSplitY) seed.y = y - kHorizontalSeedOffset;
    }
    if (up > down) seed.y = y - kHorizontalSeedOffset;
    if (up < down) seed.y = y + kHorizontalSeedOffset;
    seed.x = x;
  }
  return seed;
}

// The regions that the Blue lines bound, labelled one at a time, with the red pixels of each.
// It reads the raster as ColourProbe does, straight, but pixel by pixel over a whole region.
class RegionMap {
 public:
  explicit RegionMap(const Game& g)
      : pixels_(g.surface.Pixels()), label_(kSurfaceWidth * kSurfaceHeight, 0) {}

  int LabelAt(Point p) const { return label_[Index(p.x, p.y)]; }

  // Labels the region around p (4-connected, bounded by Blue) and gives its red pixel count,
  // a row span at a time.
  long Label(Point p, uint8_t label) {
    long red = 0;
    stack_.clear();
    if (Open(Index(p.x, p.y))) stack_.push_back(Index(p.x, p.y));
    while (!stack_.empty()) {
      const std::size_t seed = stack_.back();
      stack_.pop_back();
      if (!Open(seed)) continue;
      const std::size_t rowStart = seed - seed % kSurfaceWidth;
      const std::size_t rowEnd = rowStart + kSurfaceWidth;
      std::size_t left = seed, right = seed;
      while (left > rowStart && Open(left - 1)) --left;
      while (right + 1 < rowEnd && Open(right + 1)) ++right;
      for (std::size_t i = left; i <= right; ++i) {
        label_[i] = label;
        if (pixels_[i] == Red) ++red;
      }
      // The start of every open run beside this span, above and below.
      if (rowStart >= kSurfaceWidth) QueueRuns(left - kSurfaceWidth, right - kSurfaceWidth);
      if (rowEnd < label_.size()) QueueRuns(left + kSurfaceWidth, right + kSurfaceWidth);
    }
    return red;
  }

  void Clear() { std::fill(label_.begin(), label_.end(), 0); }

 private:
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x);
  }
  bool Open(std::size_t i) const { return label_[i] == 0 && pixels_[i] != Blue; }
  void QueueRuns(std::size_t from, std::size_t to) {
    bool inRun = false;
    for (std::size_t i = from; i <= to; ++i) {
      const bool open = Open(i);
      if (open && !inRun) stack_.push_back(i);
      inRun = open;
    }
  }

  const std::array<uint8_t, kSurfaceWidth * kSurfaceHeight>& pixels_;
  std::vector<uint8_t> label_;
  std::vector<std::size_t> stack_;
};

// A trail with more corners than the seed rules know: beside the middle of one of its
// segments, longest first, look at the two regions it parts and take the one with less red
// ground (and some red ground at all). The trail is Blue by now.
Point SmallerRegionSeed(const Game& g, int n, Point seed) {
  struct Side {
    Point a, b;
    int length;
  };
  std::vector<Side> sides;
  for (int i = 2; i <= n; ++i) {
    const Point p = Turn(g, i - 1), q = Turn(g, i);
    const Point mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
    if (p.x == q.x && p.y != q.y) {
      sides.push_back(
          {{mid.x - kSeedOffset, mid.y}, {mid.x + kSeedOffset, mid.y}, std::abs(q.y - p.y)});
    } else if (p.y == q.y && p.x != q.x) {
      sides.push_back({{mid.x, mid.y - kHorizontalSeedOffset},
                       {mid.x, mid.y + kHorizontalSeedOffset},
                       std::abs(q.x - p.x)});
    }
  }
  std::stable_sort(sides.begin(), sides.end(),
                   [](const Side& l, const Side& r) { return l.length > r.length; });

  RegionMap regions(g);
  auto usable = [&](Point p) { return OnSurface(p) && ColourProbe(g, p.x, p.y) != Blue; };
  for (const Side& side : sides) {
    if (!usable(side.a) || !usable(side.b)) continue;
    regions.Clear();
    const long redA = regions.Label(side.a, 1);
    if (regions.LabelAt(side.b) == 1) continue;  // both sides meet: this segment parts nothing
    const long redB = regions.Label(side.b, 2);
    if (redA == 0 && redB == 0) continue;
    if (redB == 0) return side.a;
    if (redA == 0) return side.b;
    return redA <= redB ? side.a : side.b;
  }
  return seed;
}

// Which side of the finished trail to fill, from the n points of the turn list.
Point ChooseSeed(const Game& g, int n, Point seed) {
  if (n == 2) return StraightCutSeed(g, seed);
  if (n == 3 || n == 5 || n == 7) {
    // The end point, moved towards the start: into the corner between the trail and the frame.
    const Point start = Turn(g, 1), end = Turn(g, n);
    seed.x = StepToward(end.x, start.x, kSeedOffset, seed.x);
    seed.y = StepToward(end.y, start.y, kSeedOffset, seed.y);
    return seed;
  }
  if (n == 4) {
    const Point first = Turn(g, 1), third = Turn(g, 3), fourth = Turn(g, 4);
    seed.x = StepToward(third.x, first.x, kSeedOffset, seed.x);
    seed.y = StepToward(third.y, first.y, kSeedOffset, seed.y);
    if (std::abs(first.y - fourth.y) > 100) {
      if (seed.x < kTieSplitX) seed.x = fourth.x - kSeedOffset;
      if (seed.x > kTieSplitX) seed.x = fourth.x + kSeedOffset;
      seed.y = (third.y + fourth.y) / 2;
    }
    return seed;
  }
  if (n == 6) {
    const Point p1 = Turn(g, 1), p2 = Turn(g, 2), p3 = Turn(g, 3), p5 = Turn(g, 5);
    seed.x = (p5.x + p1.x + p2.x + p3.x + p3.x) / 4;
    seed.y = (p5.y + p1.y + p2.y + p3.y + p3.y) / 4;
    return seed;
  }
  if (n >= 8) return SmallerRegionSeed(g, n, seed);
  return seed;
}

// The rising tones of a fill.
void FillSound(Game& g) {
  for (int hz = 120; hz <= 480; hz += 60) {
    g.console.StartTone(hz);
    // A pause is an unsigned 16-bit count: a huge product wraps, as every pause of the game does.
    g.console.Wait(static_cast<uint16_t>(40 * g.DelayUnit));
    g.console.StopTone();
  }
}

// Grid points that are not red, 58 rows of 55.
double CountCoveredGridPoints(const Game& g) {
  double count = 0;
  for (int y = 36; y <= 324; y += 5) {
    for (int x = 44; x < 594; x += 10) {
      if (!IsRed(g, x, y)) count += 1;
    }
  }
  return count;
}

}  // namespace

void CaptureRegion(Game& g) {
  Surface& s = g.surface;

  // Never Red or Blue, which the rules read; Green and White come up twice as often.
  int fillColour = g.Random(16);
  if (fillColour == Red) fillColour = Green;
  if (fillColour == Blue) fillColour = White;
  s.SetFill(Solid, fillColour);

  // The last point recorded before the end goes in; the rules below may move it.
  const int recorded = HeldTurns(g);
  Point seed = recorded > 0 ? Turn(g, recorded) : Point{g.PlayerX, g.PlayerY};

  EraseMeanies(g);
  FinishTrail(g, Blue);
  const int n = HeldTurns(g);
  const bool fill = n >= 2;
  if (fill) seed = ChooseSeed(g, n, seed);

  if (!g.SoundOff) FillSound(g);

  // A seed that the rules put off the surface fills nothing.
  if (fill && OnSurface(seed)) {
    s.PlotPixel(seed.x, seed.y, White);
    s.FloodFill(seed.x, seed.y, Blue);
  }

  const double covered = CountCoveredGridPoints(g);
  g.Coverage = std::round(covered * kGridPointWeight / kReferenceArea * 100);

  // The HUD numbers sit apart on the blue strips, so each can be erased and redrawn in turn.
  if (!g.BonusRound) {
    const int perPoint = g.MeanieCount == 2 ? 20 : 10;
    g.Score = g.Coverage * perPoint + g.LevelStartScore;
    if (g.Score > g.HighScore) {
      g.HighScore = g.Score;
      UpdateHudNumber(g, HudNumber::HighScore, FormatReal(g.HighScore, 5));
    }
    UpdateHudNumber(g, HudNumber::Score, FormatReal(g.Score, 5));
  }
  UpdateHudNumber(g, HudNumber::Coverage, FormatReal(g.Coverage, 2));

  g.Zapped = false;
  g.TrailSteps = 0;
  g.TurnCount = 0;
  g.TurnList.clear();
  g.NextSampleStep = 1;
  g.SampleCount = 0;
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
}

}  // namespace zorbik
