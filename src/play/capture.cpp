// A capture: the open trail turns Blue, one side of it is filled, and the share of the
// playfield that is no longer red becomes the coverage and the score.
#include "play/capture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "pc/palette.h"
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

// The ground as the flood fill sees it: every stretch of a row that is not Blue is a run, and
// runs that touch from one row to the next (sharing a column) are one region. Each region knows
// its red pixels. Built in one pass over the raster, drawing nothing.
//
// Only the red area and the frame's lanes round it are looked at: a trail's ends and its first
// step, the only things drawn on the frame that can touch the area, lie in there, while the HUD's
// letters further out would only add runs that belong to no part.
class Regions {
 public:
  static constexpr int kLeft = 33, kRight = 606, kTop = 24, kBottom = 327;

  explicit Regions(const Surface& s) : pixels_(s.Pixels().data()), runs_(RunStore()) {
    runs_.clear();
    std::size_t previousRow = 0;
    for (int y = 0; y < kSurfaceHeight; ++y) {
      rowStart_[static_cast<std::size_t>(y)] = runs_.size();
      if (y < kTop || y > kBottom) continue;
      const uint8_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * kSurfaceWidth;
      if (y > kTop &&
          std::memcmp(row + kLeft, row - kSurfaceWidth + kLeft, kRight - kLeft + 1) == 0) {
        // A row like the one above (most rows are) has the same runs, each joined to the one
        // above it.
        const std::size_t end = runs_.size();
        for (std::size_t i = previousRow; i < end; ++i) {
          Run run = runs_[i];
          run.y = static_cast<int16_t>(y);
          run.parent = static_cast<int32_t>(i);
          runs_.push_back(run);
        }
        previousRow = end;
        continue;
      }
      for (int x = NextOpen(row, kLeft); x <= kRight; x = NextOpen(row, x)) {
        const int end = NextBlue(row, x);
        runs_.push_back({static_cast<int16_t>(y), static_cast<int16_t>(x),
                         static_cast<int16_t>(end - 1), static_cast<int32_t>(runs_.size()),
                         RedIn(row + x, end - x), 0});
        x = end;
      }
      if (y > kTop) JoinRows(previousRow, rowStart_[static_cast<std::size_t>(y)], runs_.size());
      previousRow = rowStart_[static_cast<std::size_t>(y)];
    }
    rowStart_[kSurfaceHeight] = runs_.size();
    // Every run adds its red to its region, which is named by its first run in raster order.
    for (std::size_t i = 0; i < runs_.size(); ++i) runs_[Find(i)].regionRed += runs_[i].red;
  }

  // The region at (x, y), or -1 on Blue and outside what is looked at.
  long RegionAt(Point p) {
    if (!OnSurface(p)) return -1;
    // The row's runs lie left to right: the last one starting at or before x.
    const auto first =
        runs_.begin() + static_cast<std::ptrdiff_t>(rowStart_[static_cast<std::size_t>(p.y)]);
    const auto last =
        runs_.begin() + static_cast<std::ptrdiff_t>(rowStart_[static_cast<std::size_t>(p.y) + 1]);
    const auto after =
        std::upper_bound(first, last, p.x, [](int x, const Run& r) { return x < r.x0; });
    if (after == first || p.x > std::prev(after)->x1) return -1;
    return static_cast<long>(Find(static_cast<std::size_t>(std::prev(after) - runs_.begin())));
  }

  long RedOf(long region) const { return runs_[static_cast<std::size_t>(region)].regionRed; }

  // The first red pixel of a region in raster order, or its first pixel when it has no red.
  Point FirstRed(long region) {
    const Run& first = runs_[static_cast<std::size_t>(region)];
    for (std::size_t i = static_cast<std::size_t>(region); i < runs_.size(); ++i) {
      if (runs_[i].red == 0 || Find(i) != static_cast<std::size_t>(region)) continue;
      const uint8_t* row = pixels_ + static_cast<std::ptrdiff_t>(runs_[i].y) * kSurfaceWidth;
      for (int x = runs_[i].x0; x <= runs_[i].x1; ++x) {
        if (row[x] == Red) return {x, runs_[i].y};
      }
    }
    return {first.x0, first.y};
  }

 private:
  struct Run {
    int16_t y, x0, x1;
    int32_t parent;
    int32_t red;        // in this run
    int32_t regionRed;  // in the whole region, kept by its first run
  };

  // The scans go eight pixels at a time: a word of pixels, each byte tested at once.
  static constexpr uint64_t kEach = 0x0101010101010101ULL;
  static constexpr uint64_t kLow7 = kEach * 0x7F;
  static uint64_t Load(const uint8_t* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  // The top bit of every byte of the word that is zero, and no other bit.
  static uint64_t ZeroBytes(uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); }
  // Which byte of a loaded word comes first in memory among those flagged.
  static int FirstFlagged(uint64_t flags) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flags) / 8;
    return std::countl_zero(flags) / 8;
  }

  // The first column from x on that is not Blue, or the row's width.
  static int NextOpen(const uint8_t* row, int x) {
    for (; x + 8 <= kSurfaceWidth; x += 8) {
      const uint64_t open = ~ZeroBytes(Load(row + x) ^ kEach * Blue) & kEach * 0x80;
      if (open != 0) return x + FirstFlagged(open);
    }
    while (x < kSurfaceWidth && row[x] == Blue) ++x;
    return x;
  }
  // The first column from x on that is Blue, or the row's width.
  // The first column from x on that is Blue, or the row's width. Short runs are common between
  // close lines, so the first word is looked at before the library's long search.
  static int NextBlue(const uint8_t* row, int x) {
    if (x + 8 <= kSurfaceWidth) {
      const uint64_t blue = ZeroBytes(Load(row + x) ^ kEach * Blue);
      if (blue != 0) return x + FirstFlagged(blue);
      x += 8;
    }
    const void* hit = std::memchr(row + x, Blue, static_cast<std::size_t>(kSurfaceWidth - x));
    return hit != nullptr ? static_cast<int>(static_cast<const uint8_t*>(hit) - row)
                          : kSurfaceWidth;
  }
  static int32_t RedIn(const uint8_t* p, int count) {
    int32_t red = 0;
    for (int i = 0; i < count; ++i) red += p[i] == Red ? 1 : 0;
    return red;
  }

  std::size_t Find(std::size_t i) {
    while (static_cast<std::size_t>(runs_[i].parent) != i) {
      const auto grand = runs_[static_cast<std::size_t>(runs_[i].parent)].parent;
      runs_[i].parent = grand;
      i = static_cast<std::size_t>(grand);
    }
    return i;
  }
  // The earlier run stays the root, so that a region is named by its first run.
  void Join(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    runs_[b].parent = static_cast<int32_t>(a);
  }
  // Runs of two neighbouring rows that share a column.
  void JoinRows(std::size_t above, std::size_t below, std::size_t end) {
    std::size_t i = above, j = below;
    while (i < below && j < end) {
      if (runs_[i].x0 <= runs_[j].x1 && runs_[j].x0 <= runs_[i].x1) Join(i, j);
      if (runs_[i].x1 < runs_[j].x1) {
        ++i;
      } else {
        ++j;
      }
    }
  }

  // The runs of every capture go into one store, kept from one capture to the next.
  static std::vector<Run>& RunStore() {
    thread_local std::vector<Run> store;
    return store;
  }

  const uint8_t* pixels_;
  std::vector<Run>& runs_;
  std::array<std::size_t, kSurfaceHeight + 1> rowStart_{};
};

// A red region beside the trail's new Blue line: one of the parts the line has cut apart.
struct Part {
  long region;
  long red;
};

// The parts: regions with red in them that touch a pixel which is Blue now and was not in
// `before`, the raster as it was before the line was drawn. The line lies within the box given.
std::vector<Part> PartsBeside(const Surface& s, const std::vector<uint8_t>& before,
                              Regions& regions, int left, int top, int right, int bottom) {
  std::vector<Part> parts;
  auto note = [&](Point p) {
    const long region = regions.RegionAt(p);
    if (region < 0 || regions.RedOf(region) == 0) return;
    for (const Part& part : parts) {
      if (part.region == region) return;
    }
    parts.push_back({region, regions.RedOf(region)});
  };
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kSurfaceWidth - 1);
  bottom = std::min(bottom, kSurfaceHeight - 1);
  const uint8_t* now = s.Pixels().data();
  for (int y = top; y <= bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kSurfaceWidth;
    for (int x = left; x <= right; ++x) {
      // Most of the box is untouched: skip it a word at a time.
      if (x + 8 <= right + 1 && std::memcmp(now + row + x, before.data() + row + x, 8) == 0) {
        x += 7;
        continue;
      }
      const std::size_t i = row + static_cast<std::size_t>(x);
      if (now[i] != Blue || before[i] == Blue) continue;
      for (Point n : {Point{x - 1, y}, Point{x + 1, y}, Point{x, y - 1}, Point{x, y + 1}}) {
        if (OnSurface(n) &&
            now[static_cast<std::size_t>(n.y) * kSurfaceWidth + static_cast<std::size_t>(n.x)] !=
                Blue) {
          note(n);
        }
      }
    }
  }
  return parts;
}

// The seed that claims the smaller part. The rules' seed stands when it lies in the smallest
// part the line cut off; when it lies in a larger one, on the line, on the frame, off the
// surface or in ground claimed before, the fill goes to the smallest part instead (the first in
// raster order when parts tie). A line that parts no ground from the rest claims nothing.
std::optional<Point> SmallerPartSeed(Regions& regions, const std::vector<Part>& parts,
                                     std::optional<Point> seed) {
  if (parts.size() < 2) return std::nullopt;
  const Part* smallest = &parts.front();
  for (const Part& part : parts) {
    if (part.red < smallest->red || (part.red == smallest->red && part.region < smallest->region))
      smallest = &part;
  }
  if (seed) {
    const long region = regions.RegionAt(*seed);
    for (const Part& part : parts) {
      if (part.region == region && part.red == smallest->red) return seed;
    }
  }
  return regions.FirstRed(smallest->region);
}

// Which side of the finished trail the rules fill, from the n points of the turn list.
std::optional<Point> ChooseSeed(const Game& g, int n, Point seed) {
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
  // More points than the rules know: the smaller part alone decides.
  return std::nullopt;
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
  // The raster before the Blue line, so that the line's own pixels can be told afterwards.
  thread_local std::vector<uint8_t> before;
  before.assign(s.Pixels().begin(), s.Pixels().end());
  FinishTrail(g, Blue);
  const int n = HeldTurns(g);
  std::optional<Point> fillSeed;
  if (n >= 2) {
    int left = g.PlayerX, right = g.PlayerX, top = g.PlayerY, bottom = g.PlayerY;
    for (int i = 1; i <= n; ++i) {
      const Point p = Turn(g, i);
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    constexpr int kLineReach = 2;  // half the line's thickness, and a pixel more
    Regions regions(s);
    const std::vector<Part> parts =
        PartsBeside(s, before, regions, left - kLineReach, top - kLineReach, right + kLineReach,
                    bottom + kLineReach);
    fillSeed = SmallerPartSeed(regions, parts, ChooseSeed(g, n, seed));
  }

  if (!g.SoundOff) FillSound(g);

  if (fillSeed) {
    s.PlotPixel(fillSeed->x, fillSeed->y, White);
    s.FloodFill(fillSeed->x, fillSeed->y, Blue);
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
