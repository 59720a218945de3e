// Captures on a fresh playfield: which side a trail fills, the fill itself and its sound, and the
// coverage and score that the grid count gives.
#include "play/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "game_fixture.h"
#include "pc/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {
namespace {

struct Point {
  int x, y;
};

// A fresh playfield with its HUD, silent, and the means to cut a trail through it.
struct Field : GameFixture {
  Field() {
    DrawPlayfield(game);
    DrawHud(game);
    game.SoundOff = true;
    machine.ClearTones();
  }

  // An open trail through the given points, the last one being where the marker has just
  // stepped onto Blue; then the capture.
  void Capture(const std::vector<Point>& trail) {
    game.TurnList.clear();
    for (std::size_t i = 0; i + 1 < trail.size(); ++i) {
      game.TurnList.push_back({static_cast<int16_t>(trail[i].x), static_cast<int16_t>(trail[i].y)});
    }
    game.TurnCount = static_cast<int16_t>(game.TurnList.size());
    game.PlayerX = static_cast<int16_t>(trail.back().x);
    game.PlayerY = static_cast<int16_t>(trail.back().y);
    game.TrailSteps = 20;
    CaptureRegion(game);
  }

  // A cut down the red area's left edge parts no ground from the rest, so it claims nothing; its
  // line misses the grid, and the coverage is that of the grid as it was.
  void CaptureWithoutFill() { Capture({{40, 324}, {40, 27}}); }

  // The first `count` points of the coverage grid, row by row, made not red.
  void CoverGridPoints(int count) {
    surface.SetDrawMode(Copy);
    for (int y = 36; y <= 324 && count > 0; y += 5) {
      for (int x = 44; x < 594 && count > 0; x += 10, --count) surface.PlotPixel(x, y, Green);
    }
  }

  int At(int x, int y) const { return ColourProbe(game, x, y); }
  bool Filled(Point p) const { return At(p.x, p.y) != Red && At(p.x, p.y) != Blue; }
};

class CaptureTest : public ::testing::Test {
 protected:
  void Capture(const std::vector<Point>& trail) { f.Capture(trail); }
  void CaptureWithoutFill() { f.CaptureWithoutFill(); }
  void CoverGridPoints(int count) { f.CoverGridPoints(count); }
  int At(int x, int y) const { return f.At(x, y); }
  bool Filled(Point p) const { return f.Filled(p); }

  Field f;
  Game& g = f.game;
};

struct SideCase {
  const char* name;
  std::vector<Point> trail;
  std::vector<Point> markLeft, markRight;  // probe points made not red before the cut
  Point filled, unfilled;
  std::vector<Point> oldLine = {};  // an earlier line, drawn Blue first
};

// Before a capture: ground of the larger of the two parts the trail will cut apart, painted Green
// until both hold as much red, never on a point looked at nor on the probes' row or column. The
// parts are found on a copy of the field with the trail drawn Blue, each flooded from a point of
// its own. With the parts equal, only the seed rules decide which one is filled.
void EqualizeParts(Field& f, const std::vector<Point>& trail, Point inA, Point inB, int probeRow,
                   int probeColumn) {
  Field copy;
  Surface& c = copy.surface;
  c.SetDrawMode(Copy);
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) c.PlotPixel(x, y, f.At(x, y));
  }
  c.SetColour(Blue);
  c.SetPen(Solid, 0, 3);
  for (std::size_t i = 1; i < trail.size(); ++i)
    c.DrawLine(trail[i - 1].x, trail[i - 1].y, trail[i].x, trail[i].y);
  c.SetFill(Solid, Yellow);
  c.FloodFill(inA.x, inA.y, Blue);
  c.SetFill(Solid, LightMagenta);
  c.FloodFill(inB.x, inB.y, Blue);
  long red[2] = {0, 0};
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      if (f.At(x, y) != Red) continue;
      if (c.Pixel(x, y) == Yellow) ++red[0];
      if (c.Pixel(x, y) == LightMagenta) ++red[1];
    }
  }
  ASSERT_GT(red[0], 0);
  ASSERT_GT(red[1], 0);
  const int larger = red[0] > red[1] ? Yellow : LightMagenta;
  long surplus = std::labs(red[1] - red[0]);
  f.surface.SetDrawMode(Copy);
  for (int y = kSurfaceHeight - 1; y >= 0 && surplus > 0; --y) {
    for (int x = kSurfaceWidth - 1; x >= 0 && surplus > 0; --x) {
      const bool looked = (x == inA.x && y == inA.y) || (x == inB.x && y == inB.y);
      if (looked || y == probeRow || x == probeColumn) continue;
      if (c.Pixel(x, y) != larger || f.At(x, y) != Red) continue;
      f.surface.PlotPixel(x, y, Green);
      --surplus;
    }
  }
}

class CaptureSideTest : public CaptureTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(CaptureSideTest, FillsTheSideTheRulesChoose) {
  const SideCase& c = GetParam();
  g.surface.SetDrawMode(Copy);
  g.surface.SetColour(Blue);
  g.surface.SetPen(Solid, 0, 3);
  for (std::size_t i = 1; i < c.oldLine.size(); ++i)
    g.surface.DrawLine(c.oldLine[i - 1].x, c.oldLine[i - 1].y, c.oldLine[i].x, c.oldLine[i].y);
  for (Point p : c.markLeft) g.surface.PlotPixel(p.x, p.y, Green);
  for (Point p : c.markRight) g.surface.PlotPixel(p.x, p.y, Green);
  // Up to seven points the seed rules decide; give them parts of equal weight to decide between.
  if (c.trail.size() <= 7) {
    const Point a = c.trail.front(), b = c.trail.back();
    const bool straight = c.trail.size() == 2;
    EqualizeParts(f, c.trail, c.filled, c.unfilled, straight && a.x == b.x ? (a.y + b.y) / 2 : -1,
                  straight && a.y == b.y ? (a.x + b.x) / 2 : -1);
  }
  Capture(c.trail);
  EXPECT_TRUE(Filled(c.filled)) << "colour " << At(c.filled.x, c.filled.y);
  EXPECT_EQ(At(c.unfilled.x, c.unfilled.y), Red);
}

// n probe points beside a vertical cut at x, 2 pixels apart, on the row y, from dx away outwards.
std::vector<Point> Probes(int x, int y, int dx, int n) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) points.push_back({x + dx * (2 + 2 * i), y});
  return points;
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, CaptureSideTest,
    ::testing::Values(
        SideCase{"VerticalTieLeftOf320", {{300, 324}, {300, 27}}, {}, {}, {100, 175}, {500, 175}},
        SideCase{"VerticalTieRightOf320", {{340, 324}, {340, 27}}, {}, {}, {500, 175}, {100, 175}},
        SideCase{"HorizontalTieAbove160", {{36, 150}, {604, 150}}, {}, {}, {320, 100}, {320, 250}},
        SideCase{"HorizontalTieBelow160", {{36, 171}, {604, 171}}, {}, {}, {320, 250}, {320, 100}},
        SideCase{"TwelveLeftAgainstThree",
                 {{400, 324}, {400, 27}},
                 Probes(400, 175, -1, 12),
                 Probes(400, 175, 1, 3),
                 {200, 100},
                 {500, 100}},
        SideCase{"ThreeLeftAgainstTwelve",
                 {{240, 324}, {240, 27}},
                 Probes(240, 175, -1, 3),
                 Probes(240, 175, 1, 12),
                 {500, 100},
                 {100, 100}},
        // Non-red ground only beyond 60 pixels left of the cut still counts.
        SideCase{"FarLeftProbes",
                 {{400, 324}, {400, 27}},
                 {{320, 175}, {322, 175}, {324, 175}, {326, 175}, {328, 175}, {330, 175}},
                 {},
                 {200, 100},
                 {500, 100}},
        SideCase{"LShape", {{200, 324}, {200, 150}, {604, 150}}, {}, {}, {400, 250}, {100, 100}},
        SideCase{"UShapeOfFourPoints",
                 {{100, 324}, {100, 150}, {200, 150}, {200, 324}},
                 {},
                 {},
                 {150, 250},
                 {400, 100}},
        // Taller than 100: the seed goes beside the last leg, left of it here.
        SideCase{"FourPointsTallerThan100",
                 {{200, 324}, {200, 200}, {300, 200}, {300, 27}},
                 {},
                 {},
                 {100, 100},
                 {450, 100}},
        // An odd trail whose ends share a column or a row keeps the coordinate of the point
        // before the end there: the seed lands on the trail's own Blue line and the first of the
        // equal parts is filled. (The end's coordinate would seed the gap beside the earlier line,
        // in the other part.)
        SideCase{"OddEndsInOneColumn",
                 {{500, 324}, {500, 250}, {300, 250}, {300, 150}, {500, 150}},
                 {},
                 {},
                 {200, 100},
                 {550, 100},
                 {{500, 27}, {500, 150}}},
        SideCase{"OddEndsInOneRow",
                 {{604, 250}, {500, 250}, {500, 150}, {300, 150}, {300, 250}},
                 {},
                 {},
                 {200, 100},
                 {200, 300},
                 {{36, 250}, {300, 250}}},
        SideCase{"StairOfFivePoints",
                 {{400, 324}, {400, 200}, {500, 200}, {500, 100}, {604, 100}},
                 {},
                 {},
                 {550, 250},
                 {300, 100}},
        SideCase{"SixPoints",
                 {{100, 324}, {100, 150}, {200, 150}, {200, 249}, {300, 249}, {300, 324}},
                 {},
                 {},
                 {225, 290},
                 {400, 100}},
        // More corners than the rules know: the smaller of the two parts is filled.
        SideCase{"EightPointsSmallerOnTheLeft",
                 {{100, 324},
                  {100, 300},
                  {140, 300},
                  {140, 270},
                  {180, 270},
                  {180, 240},
                  {220, 240},
                  {220, 27}},
                 {},
                 {},
                 {70, 100},
                 {400, 100}},
        SideCase{"EightPointsSmallerOnTheRight",
                 {{540, 324},
                  {540, 300},
                  {500, 300},
                  {500, 270},
                  {460, 270},
                  {460, 240},
                  {420, 240},
                  {420, 27}},
                 {},
                 {},
                 {570, 100},
                 {200, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// Staircases cut by the marker itself, so the trail, its corners and its ends are the game's
// own. Each has far more corners than the seed rules know, and the smaller part must be filled.
struct StairCase {
  const char* name;
  int startX;      // where the trail leaves the frame (or the earlier cut's line)
  bool fromTop;    // cut downwards from the top lane
  int on;          // steps on between the asides
  bool zigzag;     // the asides go right and left in turn; otherwise always right
  int periods;     // on-and-aside pairs before the leg that runs on to the far side
  int across;      // > 0: an arch, this many steps right at its top and back down the same way
  int earlierCut;  // > 0: a straight cut from the bottom at this x comes first
  Point filled, unfilled;
};

// The marker on the field, with the meanie parked so far off the surface that it never comes
// back during a cut: its steps keep the pace but draw nothing on the field.
struct StairField : Field {
  StairField() {
    game.MeanieCount = 1;
    game.Meanies[0].X1 = game.Meanies[0].X2 = 30000;
    game.Meanies[0].Y1 = game.Meanies[0].Y2 = 30000;
    ResetPlayer(game);
  }
  // A key typed ahead stops each move after one step.
  void Go(Direction d, int steps) {
    for (int i = 0; i < steps; ++i) {
      machine.Type({'x'});
      if (i == 0) {
        Steer(game, d);
      } else {
        MovePlayer(game);
      }
      console.ReadKeyCode();
    }
  }
  void AlongLaneTo(int x) {
    const int from = game.PlayerX;
    Go(x < from ? Direction::Left : Direction::Right, std::abs(x - from) / 4);
  }
  void Stairs(const StairCase& c, Direction onward, int periods) {
    for (int i = 0; i < periods; ++i) {
      Go(onward, c.on);
      Go(c.zigzag && i % 2 == 1 ? Direction::Left : Direction::Right, 1);
    }
    Go(onward, c.on);
  }
  long Count(bool red) const {
    long n = 0;
    for (int y = 30; y <= 321; ++y) {
      for (int x = 40; x <= 600; ++x) {
        const int colour = At(x, y);
        if (red ? colour == Red : colour != Red && colour != Blue) ++n;
      }
    }
    return n;
  }
};

class StaircaseTest : public ::testing::TestWithParam<StairCase> {};

TEST_P(StaircaseTest, FillsTheSmallerPart) {
  const StairCase& c = GetParam();
  StairField f;
  Game& g = f.game;
  if (c.earlierCut > 0) {
    f.AlongLaneTo(c.earlierCut);
    Steer(g, Direction::Up);  // a straight cut, on to the top lane
    ASSERT_EQ(g.PlayerY, 21);
  } else if (c.fromTop) {
    f.AlongLaneTo(24);  // round by the left strip, which is all frame
    Steer(g, Direction::Up);
    ASSERT_EQ(g.PlayerY, 21);
  }
  f.AlongLaneTo(c.startX);
  ASSERT_EQ(g.PlayerX, c.startX);
  ASSERT_EQ(g.TrailSteps, 0);
  const long filledBefore = f.Count(false);

  const Direction onward = c.fromTop ? Direction::Down : Direction::Up;
  const Direction back = c.fromTop ? Direction::Up : Direction::Down;
  f.Stairs(c, onward, c.periods);
  if (c.across > 0) {
    f.Go(Direction::Right, c.across);
    f.Stairs(c, back, c.periods - 1);  // one period short of the frame it started from
  }
  ASSERT_GT(g.TrailSteps, 0) << "the stairs reached the frame too soon";
  ASSERT_GE(g.TurnCount, 7) << "with its end point the trail needs at least eight points";
  Steer(g, c.across > 0 ? back : onward);  // on to the frame: the capture
  ASSERT_EQ(g.TrailSteps, 0);

  EXPECT_TRUE(f.Filled(c.filled)) << "colour " << f.At(c.filled.x, c.filled.y);
  EXPECT_EQ(f.At(c.unfilled.x, c.unfilled.y), Red);
  EXPECT_LT(f.Count(false) - filledBefore, f.Count(true));
}

INSTANTIATE_TEST_SUITE_P(
    ManyCorners, StaircaseTest,
    ::testing::Values(
        StairCase{"UpNearTheLeft", 100, false, 3, true, 25, 0, 0, {60, 200}, {400, 200}},
        StairCase{"UpNearTheRight", 540, false, 3, true, 25, 0, 0, {580, 200}, {300, 200}},
        StairCase{"DownNearTheLeft", 120, true, 3, true, 25, 0, 0, {70, 100}, {400, 100}},
        StairCase{"TwoStepsOnNearTheLeft", 160, false, 2, true, 35, 0, 0, {80, 200}, {400, 200}},
        StairCase{
            "OneWayRightNearTheRight", 480, false, 3, false, 20, 0, 0, {590, 300}, {200, 200}},
        StairCase{"SmallArchOnTheBottom", 200, false, 3, true, 10, 20, 0, {240, 300}, {400, 100}},
        StairCase{
            "WideArchTheOutsideIsSmaller", 60, false, 3, true, 28, 118, 0, {300, 40}, {300, 200}},
        StairCase{"BesideAnEarlierCut", 280, true, 3, true, 25, 0, 200, {240, 200}, {450, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts made with the keys, each from the lane where its trail leaves the frame (or an earlier
// line), weighed by the red ground before and after.
struct Leg {
  Direction direction;
  int steps;  // 0: on until the open trail closes, or to the frame lane when none is open
};

struct CutCase {
  const char* name;
  std::vector<Leg> before;  // from the start point to where the cut begins, captures and all
  std::vector<Leg> cut;
  bool partsAnything;      // false: the trail hugs the edge and parts no ground from the rest
  Point filled, unfilled;  // when it parts some: a point of the smaller part, one of the larger
  int bandX, bandY;        // when it parts none: red is lost only left of bandX or above bandY
};

void Drive(StairField& f, const std::vector<Leg>& legs) {
  Game& g = f.game;
  for (const Leg& leg : legs) {
    if (leg.steps > 0) {
      f.Go(leg.direction, leg.steps);
    } else if (g.TrailSteps == 0) {
      Steer(g, leg.direction);
    } else {
      // One step at a time, so that the look afterwards sees the capture's own work.
      f.Go(leg.direction, 1);
      while (g.TrailSteps > 0 && g.PlayerX != g.TargetX && g.PlayerY != g.TargetY) {
        f.machine.Type({'x'});
        MovePlayer(g);
        f.console.ReadKeyCode();
      }
    }
  }
}

class SmallerPartTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(SmallerPartTest, ClaimsTheSmallerPart) {
  const CutCase& c = GetParam();
  StairField f;
  Drive(f, c.before);
  ASSERT_EQ(f.game.TrailSteps, 0);
  const long redBefore = f.Count(true);
  const auto before = f.surface.Pixels();
  Drive(f, c.cut);
  ASSERT_EQ(f.game.TrailSteps, 0) << "the cut was not closed";
  const long redAfter = f.Count(true);
  // Never more than half of the red ground, and never all of it.
  EXPECT_GE(redAfter, redBefore / 2);
  EXPECT_GT(redAfter, 0);
  if (c.partsAnything) {
    EXPECT_TRUE(f.Filled(c.filled)) << "colour " << f.At(c.filled.x, c.filled.y);
    EXPECT_EQ(f.At(c.unfilled.x, c.unfilled.y), Red);
    return;
  }
  // Nothing is claimed: the only red lost is under the trail itself, along the edge.
  EXPECT_EQ(f.game.Coverage, 0);
  for (int y = 30; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) {
      if (before[static_cast<std::size_t>(y) * kSurfaceWidth + x] != Red || f.At(x, y) == Red)
        continue;
      ASSERT_TRUE(x < c.bandX || y < c.bandY) << x << "," << y << " shows " << f.At(x, y);
    }
  }
}

constexpr Direction kUp = Direction::Up, kDown = Direction::Down, kLeft = Direction::Left,
                    kRight = Direction::Right;
// From the start point round the left strip to the top lane, then along it to x 400.
const std::vector<Leg> kTopAt400 = {{kLeft, 0}, {kUp, 0}, {kRight, (400 - 24) / 4}};
const std::vector<Leg> kTopAt200 = {{kLeft, 0}, {kUp, 0}, {kRight, (200 - 24) / 4}};
// Up the left lane to y 174.
const std::vector<Leg> kLeftAt174 = {{kLeft, 0}, {kUp, (327 - 174) / 3}};

INSTANTIATE_TEST_SUITE_P(
    Cuts, SmallerPartTest,
    ::testing::Values(
        // Onto the red area and a turn at the first step there, which records no corner.
        CutCase{"TopTurnRight", kTopAt400, {{kDown, 3}, {kRight, 0}}, false, {}, {}, 0, 33},
        CutCase{"TopTurnLeft", kTopAt400, {{kDown, 3}, {kLeft, 0}}, false, {}, {}, 0, 33},
        CutCase{"LeftTurnDown", kLeftAt174, {{kRight, 4}, {kDown, 0}}, false, {}, {}, 44, 0},
        CutCase{"LeftTurnUp", kLeftAt174, {{kRight, 4}, {kUp, 0}}, false, {}, {}, 44, 0},
        // Four corners down from the top: the six-point rule.
        CutCase{"StaircaseOfFourCorners",
                kTopAt200,
                {{kDown, 20}, {kRight, 10}, {kDown, 20}, {kRight, 10}, {kDown, 0}},
                true,
                {100, 200},
                {500, 200},
                0,
                0},
        // A cut right across at y 240 claims the ground below it; then a long leg just above
        // that line, 3 pixels off it, and a staircase of corners up to the top.
        CutCase{"LongLegAboveAnEarlierLine",
                {{kLeft, 0}, {kUp, (327 - 240) / 3}, {kRight, 0}, {kUp, 1}},
                {{kLeft, 101},
                 {kUp, 10},
                 {kLeft, 5},
                 {kUp, 10},
                 {kLeft, 5},
                 {kUp, 10},
                 {kLeft, 5},
                 {kUp, 0}},
                true,
                {100, 100},
                {400, 100},
                0,
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// Wandering cuts of many corners from a fixed random script: every capture keeps at least half
// of the red ground it found, and never takes all of it.
TEST(CaptureProperty, NeverClaimsMoreThanHalfNorAll) {
  int captures = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    StairField f;
    Game& g = f.game;
    std::minstd_rand random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int16_t lives = g.Lives;
    Direction heading = Direction::Up;
    for (int cut = 0; cut < 4 && g.Lives == lives; ++cut) {
      const long redBefore = f.Count(true);
      bool closed = false;
      for (int leg = 0; leg < 30 && !closed && g.Lives == lives; ++leg) {
        // Never back the way it came: that is a zap, not a cut.
        const bool vertical = heading == Direction::Up || heading == Direction::Down;
        if (leg > 0 || cut > 0) {
          heading = vertical ? (pick(2) ? Direction::Left : Direction::Right)
                             : (pick(2) ? Direction::Up : Direction::Down);
        }
        const bool open = g.TrailSteps > 0;
        for (int step = 0, steps = 1 + pick(25); step < steps; ++step) {
          f.Go(heading, 1);
          if (g.Lives != lives) break;  // the marker crossed the samples of its own trail
          if (open && g.TrailSteps == 0) {
            closed = true;
            break;
          }
          if (g.PlayerX == g.TargetX || g.PlayerY == g.TargetY) break;
        }
      }
      if (!closed || g.Lives != lives) break;
      ++captures;
      const long redAfter = f.Count(true);
      EXPECT_GE(redAfter, redBefore / 2) << "seed " << seed << ", cut " << cut;
      EXPECT_GT(redAfter, 0) << "seed " << seed << ", cut " << cut;
    }
  }
  EXPECT_GE(captures, 30);
}

TEST_F(CaptureTest, VerticalTieAt320FillsTheFirstOfTwoEqualParts) {
  // The rules seed on the Blue line itself; the two sides hold the same red, and the fill takes
  // the first of them, whole, leaving the line and the other side as they were.
  Capture({{320, 324}, {320, 27}});
  const int fill = At(100, 175);
  ASSERT_NE(fill, Red);
  for (int y = 30; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) {
      const int expected = x < 319 ? fill : x <= 321 ? Blue : Red;
      ASSERT_EQ(At(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(CaptureTest, TrailTurnsBlueAndStateIsCleared) {
  g.SampleCount = 12;
  g.NextSampleStep = 30;
  g.Zapped = true;
  Capture({{200, 324}, {200, 150}, {604, 150}});
  for (int y = 152; y <= 321; y += 7) EXPECT_EQ(At(200, y), Blue) << y;
  for (int x = 200; x <= 600; x += 9) EXPECT_EQ(At(x, 150), Blue) << x;
  EXPECT_EQ(g.TrailSteps, 0);
  EXPECT_EQ(g.TurnCount, 0);
  EXPECT_EQ(g.SampleCount, 0);
  EXPECT_EQ(g.NextSampleStep, 1);
  EXPECT_FALSE(g.Zapped);
}

TEST_F(CaptureTest, SeedOffTheSurfaceFillsTheSmallerPartInstead) {
  // The six-point rule sends this trail's seed below the screen; the box it cuts out of the
  // bottom edge is the smaller part.
  Capture({{400, 324}, {400, 300}, {500, 300}, {500, 321}, {560, 321}, {560, 324}});
  const int fill = At(450, 310);
  ASSERT_NE(fill, Red);
  ASSERT_NE(fill, Blue);
  for (int y = 30; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) {
      const int colour = At(x, y);
      if (colour == Blue) continue;
      const bool inBox = x > 401 && x < 499 && y > 301;
      ASSERT_EQ(colour, inBox ? fill : Red) << x << "," << y;
    }
  }
}

// The first Random(16) after a given seed, to choose the capture's colour draw.
uint32_t SeedGiving(int value) {
  for (uint32_t seed = 0;; ++seed) {
    RandomGenerator r;
    r.Seed(seed);
    if (r.Next(16) == value) return seed;
  }
}

TEST(CaptureFill, ColourIsNeverRedOrBlue) {
  struct {
    int drawn, shown;
  } const cases[] = {{Red, Green}, {Blue, White}, {7, 7}, {0, 0}, {White, White}};
  for (const auto& c : cases) {
    Field field;
    field.game.random.Seed(SeedGiving(c.drawn));
    field.Capture({{100, 324}, {100, 27}});
    EXPECT_EQ(field.At(70, 175), c.shown) << "drawn " << c.drawn;
    EXPECT_EQ(field.At(41, 31), c.shown) << "drawn " << c.drawn;
  }
}

TEST(CaptureFill, SoundRisesUnlessSoundOff) {
  for (bool soundOff : {false, true}) {
    Field field;
    field.game.SoundOff = soundOff;
    field.game.DelayUnit = 3;
    const int64_t before = field.machine.NowMs();
    field.Capture({{100, 324}, {100, 27}});
    const auto& tones = field.machine.Tones();
    if (soundOff) {
      EXPECT_TRUE(tones.empty());
      EXPECT_EQ(field.machine.NowMs(), before);
      continue;
    }
    ASSERT_EQ(tones.size(), 7u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      EXPECT_EQ(tones[i].hz, 120 + 60 * static_cast<int>(i));
      EXPECT_EQ(tones[i].endMs - tones[i].startMs, 120);
    }
    EXPECT_EQ(field.machine.NowMs() - before, 7 * 120);
  }
}

TEST(CaptureFill, EachTonesPauseIsASixteenBitCount) {
  // 40 units of 2000 ms is 80000, which a 16-bit pause holds as 14464.
  Field field;
  field.game.SoundOff = false;
  field.game.DelayUnit = 2000;
  field.Capture({{100, 324}, {100, 27}});
  const auto& tones = field.machine.Tones();
  ASSERT_EQ(tones.size(), 7u);
  for (const auto& tone : tones) EXPECT_EQ(tone.endMs - tone.startMs, 14464) << tone.hz << " Hz";
}

struct CoverageCase {
  int covered;
  double coverage;
  const char* text;
};

class CoverageTest : public CaptureTest, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CoverageTest, GridCountGivesCoverage) {
  const CoverageCase& c = GetParam();
  CoverGridPoints(c.covered);
  CaptureWithoutFill();
  EXPECT_EQ(g.Coverage, c.coverage);
  EXPECT_EQ(g.CoverageText, c.text);
}

INSTANTIATE_TEST_SUITE_P(Counts, CoverageTest,
                         ::testing::Values(CoverageCase{0, 0, " 0"}, CoverageCase{15, 0, " 0"},
                                           CoverageCase{16, 1, " 1"}, CoverageCase{1100, 36, "36"},
                                           CoverageCase{1217, 40, "40"},
                                           CoverageCase{3190, 105, "10"}));

TEST_F(CaptureTest, WorkedExample) {
  g.LevelStartScore = 2500;
  CoverGridPoints(1100);
  CaptureWithoutFill();
  EXPECT_EQ(g.Coverage, 36);
  EXPECT_EQ(g.Score, 2860);
  EXPECT_EQ(g.ScoreText, "2860");
  EXPECT_EQ(g.HighScore, 2860);
  EXPECT_EQ(g.HighScoreText, "2860");
}

TEST_F(CaptureTest, WhollyCoveredFieldShowsTen) {
  g.surface.SetFill(Solid, Green);
  g.surface.FillBar(40, 30, 600, 321);
  Capture({{320, 324}, {320, 27}});
  EXPECT_EQ(g.Coverage, 105);
  EXPECT_EQ(g.CoverageText, "10");
  EXPECT_EQ(g.Score, 1050);
}

TEST(CaptureScore, TwoMeaniesScoreTwiceAsMuch) {
  for (int meanies : {1, 2}) {
    Field field;
    field.game.MeanieCount = static_cast<int16_t>(meanies);
    field.game.LevelStartScore = 1000;
    field.CoverGridPoints(1217);
    field.CaptureWithoutFill();
    EXPECT_EQ(field.game.Coverage, 40);
    EXPECT_EQ(field.game.Score, meanies == 2 ? 1800 : 1400) << meanies << " meanies";
  }
}

// The top strip, where the score and high score stand.
std::vector<uint8_t> TopStrip(const Game& g) {
  std::vector<uint8_t> strip;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x)
      strip.push_back(static_cast<uint8_t>(ColourProbe(g, x, y)));
  }
  return strip;
}

TEST_F(CaptureTest, BonusRoundLeavesTheScoreAlone) {
  g.BonusRound = true;
  g.Score = 1234;
  g.HighScore = 5000;
  g.ScoreText = "1234";
  g.HighScoreText = "5000";
  const auto before = TopStrip(g);
  CoverGridPoints(1100);
  CaptureWithoutFill();
  EXPECT_EQ(g.Coverage, 36);
  EXPECT_EQ(g.CoverageText, "36");
  EXPECT_EQ(g.Score, 1234);
  EXPECT_EQ(g.HighScore, 5000);
  EXPECT_EQ(g.ScoreText, "1234");
  EXPECT_EQ(g.HighScoreText, "5000");
  EXPECT_EQ(TopStrip(g), before);
}

TEST(CaptureScore, HighScoreOnlyWhenBeaten) {
  for (double highScore : {2860.0, 2859.0}) {
    Field field;
    Game& g = field.game;
    g.LevelStartScore = 2500;
    g.HighScore = highScore;
    const auto before = TopStrip(g);
    field.CoverGridPoints(1100);
    field.CaptureWithoutFill();
    EXPECT_EQ(g.Score, 2860);
    EXPECT_EQ(g.HighScore, 2860);
    // The text drawn at the start stays as it was on a tie.
    const bool tie = highScore == 2860;
    EXPECT_EQ(g.HighScoreText, tie ? "0" : "2860");
    const auto after = TopStrip(g);
    bool same = true;
    for (int y = 0; y < 30; ++y) {
      for (int x = 370; x < 470; ++x) {
        const auto i = static_cast<std::size_t>(y * kSurfaceWidth + x);
        same = same && before[i] == after[i];
      }
    }
    EXPECT_EQ(same, tie) << "high score " << highScore;
  }
}

TEST_F(CaptureTest, HudNumbersLeaveNoTraceOfTheOldOnes) {
  CoverGridPoints(1100);
  CaptureWithoutFill();
  CoverGridPoints(1217);
  CaptureWithoutFill();
  ASSERT_EQ(g.CoverageText, "40");
  ASSERT_EQ(g.ScoreText, "400");

  // The same HUD drawn afresh with the new numbers only.
  Field fresh;
  Game& rg = fresh.game;
  UpdateHudNumber(rg, HudNumber::HighScore, "400");
  UpdateHudNumber(rg, HudNumber::Score, "400");
  UpdateHudNumber(rg, HudNumber::Coverage, "40");
  for (int y = 0; y < 30; ++y) {
    for (int x = 360; x < 640; ++x) ASSERT_EQ(At(x, y), ColourProbe(rg, x, y)) << x << "," << y;
  }
  for (int y = 325; y < 350; ++y) {
    for (int x = 460; x < 500; ++x) ASSERT_EQ(At(x, y), ColourProbe(rg, x, y)) << x << "," << y;
  }
}

TEST_F(CaptureTest, MeanieCopiesAreGoneBeforeTheFill) {
  g.SpeedSetting = 0;
  g.MeanieCount = 2;
  PlaceMeanies(g);
  for (int i = 0; i < 40; ++i) StepMeanies(g);
  ASSERT_EQ(g.Meanies[0].HistoryCount, 14);
  Capture({{200, 324}, {200, 27}});
  EXPECT_EQ(g.Meanies[0].HistoryCount, 0);
  EXPECT_EQ(g.Meanies[1].HistoryCount, 0);
  const int fill = At(100, 175);
  for (int y = 30; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) {
      const int colour = At(x, y);
      if (x >= 199 && x <= 201) {
        ASSERT_EQ(colour, Blue) << x << "," << y;
      } else {
        ASSERT_EQ(colour, x < 200 ? fill : Red) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace zorbik
