// The meanies: their start, their bounces and span limits, their colours, the fan of copies
// they leave, and the pause of each move.
#include "play/meanies.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game_fixture.h"
#include "pc/palette.h"

namespace zorbik {
namespace {

// Draws lines in Xor on a blank raster, as the meanie copies should stand.
std::array<uint8_t, kSurfaceWidth * kSurfaceHeight> XorOfCopies(const Meanie& m) {
  Surface s;
  // Pen and draw mode have to match those StepMeanies uses, or the pixel comparisons fail.
  s.SetPen(Solid, 0, 2);
  s.SetDrawMode(Xor);
  // Xor gives the same picture in whatever order the copies are drawn. Where two cross, their
  // colours combine: 1 and 4 show as 5.
  for (int i = 0; i < m.HistoryCount; ++i) {
    const MeanieLine& line = m.History[static_cast<std::size_t>(i)];
    s.SetColour(line.Colour);
    s.DrawLine(line.X1, line.Y1, line.X2, line.Y2);
  }
  return s.Pixels();
}

class MeanieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At speed 0 a move takes no virtual time, so the clock advances only where a test waits.
    g.SpeedSetting = 0;
    PlaceMeanies(g);
  }
  GameFixture f;
  // Bound to f.game, so f must stay declared before it: members are initialised in declaration
  // order.
  Game& g = f.game;
};

TEST_F(MeanieTest, PlaceMeaniesSetsStartsAndDrawsSpeedsInOrder) {
  g.random.Seed(4242);
  PlaceMeanies(g);
  // A second generator with the same seed replays the draws that PlaceMeanies made.
  RandomGenerator r;
  r.Seed(4242);
  const int16_t starts[2][4] = {{380, 100, 480, 150}, {180, 200, 280, 200}};
  for (int i = 0; i < 2; ++i) {
    const Meanie& m = g.Meanies[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.X1, starts[i][0]);
    EXPECT_EQ(m.Y1, starts[i][1]);
    EXPECT_EQ(m.X2, starts[i][2]);
    EXPECT_EQ(m.Y2, starts[i][3]);
    // The order of these four checks matters, since each takes the next number: DX1, DX2, DY1,
    // DY2, for meanie 0 and then meanie 1.
    EXPECT_EQ(m.DX1, r.Next(16) + 1);
    EXPECT_EQ(m.DX2, r.Next(16) + 1);
    EXPECT_EQ(m.DY1, r.Next(16) + 1);
    EXPECT_EQ(m.DY2, r.Next(16) + 1);
  }
}

TEST_F(MeanieTest, FanHoldsFourteenCopiesBetweenMoves) {
  // Running totals, which must ascend because the moves carry over: going from 5 to 14 takes nine
  // more. 14, 15 and 16 straddle the point where old copies start to be dropped.
  const int counts[] = {1, 5, 14, 15, 16, 40};
  int moves = 0;
  for (int target : counts) {
    while (moves < target) {
      StepMeanies(g);
      ++moves;
    }
    // The whole surface is compared with this one meanie's copies, so the second must not be
    // drawing here.
    const Meanie& m = g.Meanies[0];
    EXPECT_EQ(m.HistoryCount, std::min(target, 14)) << "after " << target << " moves";
    // What stands on the surface is exactly the copies in the history: the dropped ones are gone.
    EXPECT_TRUE(f.surface.Pixels() == XorOfCopies(m)) << "after " << target << " moves";
    // The last history entry is the newest copy, standing where the meanie is now.
    const MeanieLine& newest = m.History[static_cast<std::size_t>(m.HistoryCount - 1)];
    EXPECT_EQ(newest.X1, m.X1);
    EXPECT_EQ(newest.Y2, m.Y2);
    EXPECT_EQ(newest.Colour, g.MeanieColour);
  }
}

TEST_F(MeanieTest, EraseMeaniesLeavesTheSurfaceAsItWas) {
  for (int count : {1, 2}) {
    GameFixture local;
    Game& lg = local.game;
    lg.SpeedSetting = 0;
    lg.MeanieCount = static_cast<int16_t>(count);
    PlaceMeanies(lg);
    lg.surface.SetFill(Solid, Red);
    // A red ground shows that erasing brings back what lay beneath instead of painting black.
    lg.surface.FillBar(40, 30, 600, 321);
    const auto before = lg.surface.Pixels();
    // With 23 moves, nine copies have already been dropped by the moves themselves and 14 are left
    // for EraseMeanies.
    for (int i = 0; i < 23; ++i) StepMeanies(lg);
    // Without this check, moves that drew nothing would pass the test.
    ASSERT_FALSE(lg.surface.Pixels() == before);
    EraseMeanies(lg);
    EXPECT_TRUE(lg.surface.Pixels() == before) << count << " meanies";
  }
}

TEST_F(MeanieTest, SecondMeanieIdleWithOneMeanie) {
  g.MeanieCount = 1;
  const Meanie start = g.Meanies[1];
  for (int i = 0; i < 30; ++i) StepMeanies(g);
  const Meanie& second = g.Meanies[1];
  EXPECT_EQ(second.X1, start.X1);
  EXPECT_EQ(second.Y2, start.Y2);
  EXPECT_EQ(second.DX1, start.DX1);
  EXPECT_EQ(second.HistoryCount, 0);
  // Only meanie 1 is on the surface.
  EXPECT_TRUE(f.surface.Pixels() == XorOfCopies(g.Meanies[0]));

  // Nor is it erased: copies it might hold are left alone.
  g.Meanies[1].History[0] = {100, 100, 200, 100, 14};
  // This copy was never drawn, so erasing it in Xor would put a line on the surface instead of
  // removing one. All pixels at 0 shows that it was skipped and that the first meanie's fan is
  // gone.
  g.Meanies[1].HistoryCount = 1;
  EraseMeanies(g);
  for (uint8_t p : f.surface.Pixels()) ASSERT_EQ(p, 0);
}

TEST_F(MeanieTest, BothMeaniesMoveWithTwo) {
  g.MeanieCount = 2;
  const Meanie start = g.Meanies[1];
  for (int i = 0; i < 20; ++i) StepMeanies(g);
  EXPECT_EQ(g.Meanies[1].HistoryCount, 14);
  EXPECT_NE(g.Meanies[1].X1, start.X1);
}

TEST_F(MeanieTest, ColoursSkipBlackMagentaAndLightRed) {
  std::map<int, int> seen;
  for (int i = 0; i < 4000; ++i) {
    f.machine.Wait(10);  // a new clock reading, so a new draw
    StepMeanies(g);
    ++seen[g.MeanieColour];
  }
  // Comparing whole sets catches a colour that should not appear as well as one that never does.
  const std::set<int> expected = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 14, 15};
  std::set<int> colours;
  for (const auto& [colour, n] : seen) colours.insert(colour);
  EXPECT_EQ(colours, expected);
  // Blue, DarkGray and LightMagenta also take the place of the colours left out.
  for (int doubled : {1, 8, 13}) {
    for (int single : {2, 3, 4, 6, 7, 9, 10, 11, 14, 15}) {
      // If the draws are even over 16 numbers, a doubled colour comes up about 500 times in 4000
      // and a single one about 250, which leaves a wide margin for chance.
      EXPECT_GT(seen[doubled], seen[single]) << doubled << " against " << single;
    }
  }
}

// A move's random numbers follow the clock reading, which is why tests that want fresh draws wait
// 10 ms before each step.
TEST_F(MeanieTest, SameClockReadingDrawsTheSameNumbers) {
  // SpeedSetting 0: no time passes between the steps.
  StepMeanies(g);
  const int16_t colour = g.MeanieColour;
  for (int i = 0; i < 5; ++i) {
    StepMeanies(g);
    EXPECT_EQ(g.MeanieColour, colour);
  }
}

struct PauseCase {
  int16_t speed, delayUnit, meanies;
  // The pause for all moving meanies together: 10 * 1 for two meanies is 20. 300 * 300 wraps to
  // 24464, and a speed of -1 counts as 65535.
  int64_t ms;
};

// MeanieTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MeaniePauseTest : public MeanieTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(MeaniePauseTest, WaitsSpeedTimesDelayUnitPerMeanie) {
  const PauseCase& c = GetParam();
  g.SpeedSetting = c.speed;
  g.DelayUnit = c.delayUnit;
  g.MeanieCount = c.meanies;
  const int64_t before = f.machine.NowMs();
  StepMeanies(g);
  EXPECT_EQ(f.machine.NowMs() - before, c.ms);
}

INSTANTIATE_TEST_SUITE_P(Pauses, MeaniePauseTest,
                         ::testing::Values(PauseCase{10, 1, 1, 10}, PauseCase{10, 1, 2, 20},
                                           PauseCase{7, 3, 1, 21}, PauseCase{0, 5, 2, 0},
                                           // the product wraps as an unsigned 16-bit number
                                           PauseCase{300, 300, 1, 90000 - 65536},
                                           PauseCase{-1, 1, 1, 65535}));

// One end point's place and speed before the move, and the speeds the move may leave it with.
struct BounceCase {
  const char* name;
  Meanie before;
  // Which speed to watch: 0 DX1, 1 DY1, 2 DX2, 3 DY2; and the values it may take.
  int speed;
  // Both ends are included, and every value between them must turn up. 1 to 1 means that the move
  // leaves the speed alone.
  int low, high;
};

// Returns a reference into m, so it is valid only as long as m is.
int16_t& SpeedOf(Meanie& m, int which) {
  switch (which) {
    case 0:
      return m.DX1;
    case 1:
      return m.DY1;
    case 2:
      return m.DX2;
    default:
      return m.DY2;
  }
}

Meanie At(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Meanie m;
  m.X1 = x1;
  m.Y1 = y1;
  m.X2 = x2;
  m.Y2 = y2;
  // 1 lies outside the ranges a bounce or span limit picks from, whose smallest size is 3, so a
  // speed still at 1 was not touched.
  m.DX1 = m.DY1 = m.DX2 = m.DY2 = 1;
  return m;
}

class MeanieBounceTest : public MeanieTest, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(MeanieBounceTest, SpeedAfterOneMove) {
  const BounceCase& c = GetParam();
  std::set<int> taken;
  // The widest range has 14 values, so 400 fresh draws give each about 28 chances to appear.
  for (int i = 0; i < 400; ++i) {
    f.machine.Wait(10);
    // Puts the meanie back each round, so that every move is judged from the same place and
    // speeds.
    g.Meanies[0] = c.before;
    StepMeanies(g);
    Meanie& m = g.Meanies[0];
    taken.insert(SpeedOf(m, c.speed));
    // The move uses the speeds just chosen.
    EXPECT_EQ(m.X1, c.before.X1 + m.DX1);
    EXPECT_EQ(m.Y1, c.before.Y1 + m.DY1);
    EXPECT_EQ(m.X2, c.before.X2 + m.DX2);
    EXPECT_EQ(m.Y2, c.before.Y2 + m.DY2);
    // Erasing needs the history to know which line to draw again, so it comes before the count is
    // cleared.
    EraseMeanies(g);
    m.HistoryCount = 0;
  }
  std::set<int> expected;
  for (int v = c.low; v <= c.high; ++v) expected.insert(v);
  EXPECT_EQ(taken, expected);
}

// Reaching a wall's coordinate is enough to bounce: X 16 turns back and 17 does not, X 630 does
// and 629 does not. The ends may be 200 apart in X and 100 in Y; one more, and the end with the
// larger coordinate gets a speed of -9 to -4. In SpanOverridesRightBounce the ends are 230 apart,
// so that range replaces the wall's -16 to -3.
INSTANTIATE_TEST_SUITE_P(
    Rules, MeanieBounceTest,
    ::testing::Values(BounceCase{"X2AtRightWall", At(500, 100, 630, 150), 2, -16, -3},
                      BounceCase{"X2BeforeRightWall", At(500, 100, 629, 150), 2, 1, 1},
                      BounceCase{"X2AtLeftWall", At(100, 100, 16, 150), 2, 3, 16},
                      BounceCase{"X1AtLeftWall", At(16, 100, 100, 150), 0, 3, 16},
                      BounceCase{"X1BeforeLeftWall", At(17, 100, 100, 150), 0, 1, 1},
                      BounceCase{"X1PastRightWall", At(645, 100, 600, 150), 0, -16, -3},
                      BounceCase{"Y1AtBottomWall", At(100, 340, 150, 300), 1, -16, -3},
                      BounceCase{"Y1AtTopWall", At(100, 20, 150, 60), 1, 3, 16},
                      BounceCase{"Y1BelowTopWall", At(100, 21, 150, 60), 1, 1, 1},
                      BounceCase{"Y2AtTopWall", At(100, 60, 150, 5), 3, 3, 16},
                      BounceCase{"Y2AtBottomWall", At(100, 300, 150, 340), 3, -16, -3},
                      BounceCase{"X201ApartRightEndX2", At(300, 100, 501, 150), 2, -9, -4},
                      BounceCase{"X201ApartLeftEndUntouched", At(300, 100, 501, 150), 0, 1, 1},
                      BounceCase{"X201ApartRightEndX1", At(501, 100, 300, 150), 0, -9, -4},
                      BounceCase{"X200ApartNothing", At(300, 100, 500, 150), 2, 1, 1},
                      BounceCase{"Y101ApartLowerEnd", At(100, 100, 150, 201), 3, -9, -4},
                      BounceCase{"Y101ApartLowerEndY1", At(100, 201, 150, 100), 1, -9, -4},
                      BounceCase{"Y100ApartNothing", At(100, 100, 150, 200), 3, 1, 1},
                      // A span limit replaces what a bounce has just chosen.
                      BounceCase{"SpanOverridesBottomBounce", At(100, 200, 150, 340), 3, -9, -4},
                      BounceCase{"SpanOverridesRightBounce", At(400, 100, 630, 150), 2, -9, -4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorbik
