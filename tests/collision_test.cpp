// The hit test: samples recorded beside the open trail and the probe of their colours.
#include "play/collision.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "flow/flow.h"
#include "game_fixture.h"
#include "pc/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"

namespace zorbik {
namespace {

TrailPoint P(int x, int y) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

bool operator==(TrailPoint a, TrailPoint b) {
  return a.x == b.x && a.y == b.y;
}

class CollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The red area alone, so that every sample point starts undisturbed.
    f.surface.SetFill(Solid, Red);
    f.surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
    f.surface.SetDrawMode(Copy);
  }

  // Entries 1 to n, each a short vertical run of its own, fifty to a band of rows.
  void FillTable(int n) {
    for (int i = 1; i <= n; ++i) {
      const int x = 50 + 10 * (i % 50), y = 40 + 10 * (i / 50);
      g.TrailSamples[static_cast<std::size_t>(i)] = {P(x, y), P(x, y + 1), P(x, y + 2)};
    }
    g.SampleCount = static_cast<int16_t>(n);
  }
  void Mark(TrailPoint p, int colour = Green) { f.surface.PlotPixel(p.x, p.y, colour); }

  GameFixture f;
  Game& g = f.game;
};

struct RecordCase {
  const char* name;
  int16_t stepX, stepY;
  TrailPoint p1, p2, p3;
};

class RecordSampleTest : public CollisionTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordSampleTest, SampleLiesBesideTheMove) {
  const RecordCase& c = GetParam();
  g.PlayerX = 200;
  g.PlayerY = 150;
  g.StepX = c.stepX;
  g.StepY = c.stepY;
  g.TrailSteps = 7;
  g.NextSampleStep = 7;
  g.SampleCount = 3;
  RecordTrailSample(g);
  EXPECT_EQ(g.SampleCount, 4);
  EXPECT_EQ(g.NextSampleStep, 8);
  const TrailSample& s = g.TrailSamples[4];
  EXPECT_TRUE(s.P1 == c.p1);
  EXPECT_TRUE(s.P2 == c.p2);
  EXPECT_TRUE(s.P3 == c.p3);
  // Not due again until the trail has another step.
  RecordTrailSample(g);
  EXPECT_EQ(g.SampleCount, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RecordSampleTest,
    ::testing::Values(RecordCase{"Up", 0, -3, P(203, 150), P(203, 151), P(203, 152)},
                      RecordCase{"Down", 0, 3, P(203, 150), P(203, 149), P(203, 148)},
                      RecordCase{"Left", -4, 0, P(200, 153), P(201, 153), P(202, 153)},
                      RecordCase{"Right", 4, 0, P(200, 153), P(199, 153), P(198, 153)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollisionTest, NoSampleWhenNotDue) {
  g.TrailSteps = 6;
  g.NextSampleStep = 11;
  RecordTrailSample(g);
  EXPECT_EQ(g.SampleCount, 0);
  EXPECT_EQ(g.NextSampleStep, 11);
}

TEST_F(CollisionTest, FullTableRecordsNoMore) {
  // The bonus lines lie right after the table, so a sample written one entry too far lands on
  // them.
  ASSERT_EQ(reinterpret_cast<const char*>(g.BonusLines.data()) -
                reinterpret_cast<const char*>(g.TrailSamples.data()),
            static_cast<std::ptrdiff_t>(sizeof g.TrailSamples));
  for (BonusLine& line : g.BonusLines) line = {111, 222, 333, 4, 5, 6};
  const std::array<BonusLine, 4> lines = g.BonusLines;
  g.Meanies[0].X1 = 1234;
  FillTable(275);
  g.StepY = -3;
  g.PlayerX = 320;
  g.PlayerY = 120;
  g.TrailSteps = g.NextSampleStep = 300;
  RecordTrailSample(g);  // the last entry
  ASSERT_EQ(g.SampleCount, 276);
  EXPECT_TRUE(g.TrailSamples[276].P1 == P(323, 120));
  EXPECT_TRUE(g.TrailSamples[276].P3 == P(323, 122));
  g.PlayerY = 117;
  g.TrailSteps = g.NextSampleStep;
  RecordTrailSample(g);  // one too many
  EXPECT_EQ(g.SampleCount, 276);
  EXPECT_TRUE(g.TrailSamples[276].P1 == P(323, 120));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const BonusLine& line = g.BonusLines[i];
    EXPECT_TRUE(line.X == lines[i].X && line.XRight == lines[i].XRight && line.Y == lines[i].Y &&
                line.DX == lines[i].DX && line.DY == lines[i].DY && line.Colour == lines[i].Colour)
        << "bonus line " << i << " was written over";
  }
  EXPECT_EQ(g.Meanies[0].X1, 1234);
  CheckTrailHits(g);
  EXPECT_FALSE(g.Zapped);
}

// Which entries are hit and which entry's point is reported, for a table of a given size.
struct HitCase {
  const char* name;
  int count;
  std::vector<int> hitEntries;
  int point;     // which of P1..P3 is covered (0 = P1)
  int reported;  // entry whose point is reported; 0 = no hit
};

class HitTest : public CollisionTest, public ::testing::WithParamInterface<HitCase> {};

TrailPoint PointOf(const TrailSample& s, int j) {
  return j == 0 ? s.P1 : j == 1 ? s.P2 : s.P3;
}

TEST_P(HitTest, ReportsTheSecondHalfEntry) {
  const HitCase& c = GetParam();
  FillTable(c.count);
  for (int e : c.hitEntries) Mark(PointOf(g.TrailSamples[static_cast<std::size_t>(e)], c.point));
  CheckTrailHits(g);
  if (c.reported == 0) {
    EXPECT_FALSE(g.Zapped);
    EXPECT_EQ(g.HitX, 0);
    return;
  }
  EXPECT_TRUE(g.Zapped);
  const TrailPoint expected =
      PointOf(g.TrailSamples[static_cast<std::size_t>(c.reported)], c.point);
  EXPECT_EQ(g.HitX, expected.x);
  EXPECT_EQ(g.HitY, expected.y);
}

INSTANTIATE_TEST_SUITE_P(Tables, HitTest,
                         ::testing::Values(HitCase{"EmptyTable", 0, {}, 0, 0},
                                           HitCase{"OneEntryNotTested", 1, {1}, 0, 0},
                                           HitCase{"ThreeEntriesNewestNotTested", 3, {3}, 0, 0},
                                           HitCase{"ThreeEntriesFirstReportsSecond", 3, {1}, 1, 2},
                                           HitCase{"ThreeEntriesSecondReportsItself", 3, {2}, 2, 2},
                                           HitCase{"SecondOfSixReportsFifth", 6, {2}, 0, 5},
                                           HitCase{"FifthOfSixReportsItself", 6, {5}, 1, 5},
                                           HitCase{"LastHitFoundWins", 6, {1, 3}, 2, 6},
                                           HitCase{"FullTableLastEntry", 276, {276}, 0, 276},
                                           HitCase{"FullTableFirstEntry", 276, {1}, 2, 139}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollisionTest, OnlyRedAndBlueAreUndisturbed) {
  for (int colour = 0; colour < 16; ++colour) {
    SetUp();
    g.Zapped = false;
    FillTable(4);
    Mark(g.TrailSamples[3].P2, colour);
    CheckTrailHits(g);
    EXPECT_EQ(g.Zapped, colour != Red && colour != Blue) << "colour " << colour;
  }
}

TEST_F(CollisionTest, DemoHitOnlyInDemoMode) {
  for (bool demo : {false, true}) {
    SetUp();
    g.Zapped = g.DemoHit = false;
    g.DemoMode = demo;
    FillTable(2);
    Mark(g.TrailSamples[1].P1);
    CheckTrailHits(g);
    EXPECT_TRUE(g.Zapped);
    EXPECT_EQ(g.DemoHit, demo);
  }
}

TEST_F(CollisionTest, StepMeaniesTestsHitsExceptInDemoMode) {
  g.SpeedSetting = 0;
  PlaceMeanies(g);
  for (bool demo : {false, true}) {
    SetUp();
    g.Zapped = g.DemoHit = false;
    g.DemoMode = demo;
    FillTable(2);
    Mark(g.TrailSamples[2].P3);
    StepMeanies(g);
    EXPECT_EQ(g.Zapped, !demo) << "demo " << demo;
    EXPECT_FALSE(g.DemoHit);
    EraseMeanies(g);
    g.Meanies[0].HistoryCount = 0;
  }
}

TEST_F(CollisionTest, MeanieCopyOverASampleZaps) {
  g.SpeedSetting = 0;
  PlaceMeanies(g);
  StepMeanies(g);
  const MeanieLine& copy = g.Meanies[0].History[0];
  // A sample right on the copy's first end, the other entry well clear of it.
  g.TrailSamples[1] = {P(copy.X1, copy.Y1), P(copy.X1, copy.Y1), P(copy.X1, copy.Y1)};
  g.TrailSamples[2] = {P(20, 340), P(20, 341), P(20, 342)};
  g.SampleCount = 2;
  for (int i = 0; i < 10; ++i) {
    StepMeanies(g);
    ASSERT_TRUE(g.Zapped) << "step " << i;  // still standing among the older copies
    g.Zapped = false;
  }
  // All three points of the first entry are covered: the last one reported is P3 of the second.
  EXPECT_EQ(g.HitX, 20);
  EXPECT_EQ(g.HitY, 342);
}

// A real cut: up from the start point, a right turn on the red area, and on a few steps.
TEST(TrailSamples, NoneAtACornerAndTheFourStepsAfterIt) {
  GameFixture f;
  Game& g = f.game;
  g.SpeedSetting = 10;
  DrawPlayfield(g);
  ResetPlayer(g);
  // One meanie, parked far from the cut.
  PlaceMeanies(g);
  Meanie& m = g.Meanies[0];
  m.X1 = 500, m.Y1 = 60, m.X2 = 520, m.Y2 = 60;
  m.DX1 = m.DY1 = m.DX2 = m.DY2 = 0;

  // Each step takes 10 ms; the keys land while the marker is on the red area.
  f.machine.ScanAt(f.machine.NowMs() + 150, 77);  // right
  Steer(g, Direction::Up);
  ASSERT_EQ(f.console.ReadKeyCode(), 0);
  ASSERT_EQ(f.console.ReadKeyCode(), 77);
  f.machine.KeyAt(f.machine.NowMs() + 150, ' ');  // any other key stops the marker
  Steer(g, Direction::Right);
  ASSERT_FALSE(g.Zapped);
  ASSERT_EQ(g.TurnCount, 2);
  const TrailPoint corner = g.TurnList[1];
  ASSERT_EQ(corner.x, 320);
  ASSERT_GT(g.PlayerX, corner.x + 4 * 6);

  std::vector<TrailPoint> heads;
  for (int i = 1; i <= g.SampleCount; ++i)
    heads.push_back(g.TrailSamples[static_cast<std::size_t>(i)].P1);
  auto has = [&](TrailPoint p) {
    for (TrailPoint h : heads) {
      if (h == p) return true;
    }
    return false;
  };
  // The step before the corner carries its sample, right of the vertical path.
  EXPECT_TRUE(has(P(corner.x + 3, corner.y + 3)));
  // The corner and the four steps after it none, in either form.
  EXPECT_FALSE(has(P(corner.x + 3, corner.y)));
  for (int k = 0; k <= 4; ++k) EXPECT_FALSE(has(P(corner.x + 4 * k, corner.y + 3))) << k;
  // The fifth step after it does again.
  EXPECT_TRUE(has(P(corner.x + 20, corner.y + 3)));
}

// Keys to the main loop: up from the start point onto the red area, maybe a stop there while
// the meanie flies on, then a turn. A stop lets the idle meanie step take the sample of the
// step the marker stands on, beside it on the right; a turn made on the move skips it.
struct StopTurnCase {
  const char* name;
  int sideways;  // 0, or a turn made on the move before the stop
  bool stopFirst;
  int turnKey;
  bool losesALife;
};

class StopThenTurnTest : public ::testing::TestWithParam<StopTurnCase> {};

TEST_P(StopThenTurnTest, CostsALifeOnlyTowardsTheSamples) {
  const StopTurnCase& c = GetParam();
  GameFixture f;
  Game& g = f.game;
  g.SpeedSetting = 10;
  g.SoundOff = true;
  DrawPlayfield(g);
  ResetPlayer(g);
  PlaceMeanies(g);
  g.Meanies[0].X1 = g.Meanies[0].X2 = 30000;  // far off: it never reaches the field
  g.Meanies[0].Y1 = g.Meanies[0].Y2 = 30000;
  const int64_t t = f.machine.NowMs();
  f.machine.KeyAt(t, 'H');                         // up
  if (c.stopFirst) f.machine.KeyAt(t + 150, ' ');  // any other key stops the marker
  f.machine.KeyAt(t + 300, c.turnKey);
  f.machine.SetTimeBudget(t + 800);
  const int16_t lives = g.Lives;
  try {
    MainLoop(g);
  } catch (const ScriptEnd&) {
  }
  EXPECT_EQ(g.Lives, c.losesALife ? lives - 1 : lives);
  if (!c.losesALife) {
    EXPECT_GT(g.TrailSteps, 40);  // still cutting, well past the corner
    EXPECT_NE(g.PlayerY, 327);
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, StopThenTurnTest,
                         ::testing::Values(StopTurnCase{"UpStopRight", 0, true, 'M', true},
                                           StopTurnCase{"UpStopLeft", 0, true, 'K', false},
                                           StopTurnCase{"UpRightOnTheMove", 0, false, 'M', false},
                                           StopTurnCase{"RightStopDown", 'M', true, 'P', true},
                                           StopTurnCase{"RightStopUp", 'M', true, 'H', false},
                                           StopTurnCase{"LeftStopDown", 'K', true, 'P', true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorbik
