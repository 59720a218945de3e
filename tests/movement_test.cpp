#include "play/movement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "pc/palette.h"
#include "play/playfield.h"

namespace zorbik {
namespace {

// A fresh field with the marker at the start point. The meanie starts so far off the surface that
// it needs well over a thousand moves to come back: the steps keep their pace, samples are taken
// and tested, but nothing flies over the field. A key typed before a move stops it after one step.
struct MoveFixture : GameFixture {
  MoveFixture() {
    game.MeanieCount = 1;
    game.Meanies[0].X1 = game.Meanies[0].X2 = 30000;
    game.Meanies[0].Y1 = game.Meanies[0].Y2 = 30000;
    game.SoundOff = true;
    DrawPlayfield(game);
    ResetPlayer(game);
  }
  void SteerOneStep(Direction d) {
    machine.Type({'x'});
    Steer(game, d);
    console.ReadKeyCode();
  }
  void StepOnce() {
    machine.Type({'x'});
    MovePlayer(game);
    console.ReadKeyCode();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) StepOnce();
  }
  int At(int x, int y) const { return ColourProbe(game, x, y); }
};

TEST(ResetPlayer, ShowsTheMarkerYellowOnTheFrameAtTheStartPoint) {
  GameFixture f;
  DrawPlayfield(f.game);
  EXPECT_EQ(ColourProbe(f.game, 320, 327), Blue);
  f.game.Zapped = true;
  f.game.TrailSteps = 9;
  f.game.HitX = 100;
  f.game.NextSampleStep = 40;
  ResetPlayer(f.game);
  EXPECT_EQ(ColourProbe(f.game, 320, 327), Yellow);
  EXPECT_EQ(ColourProbe(f.game, 316, 327), Yellow);
  EXPECT_EQ(ColourProbe(f.game, 318, 326), Yellow);  // three pixels thick
  EXPECT_EQ(ColourProbe(f.game, 315, 327), Blue);
  EXPECT_EQ(f.game.PrevX, 316);
  EXPECT_FALSE(f.game.Zapped);
  EXPECT_EQ(f.game.TrailSteps, 0);
  EXPECT_EQ(f.game.HitX, 0);
  EXPECT_EQ(f.game.NextSampleStep, 1);
  EXPECT_EQ(f.game.StepX, 0);
  EXPECT_EQ(f.game.StepY, 0);
}

TEST(MovePlayer, FirstMoveLeavesNoMarkBehind) {
  MoveFixture f;
  f.SteerOneStep(Direction::Right);
  EXPECT_EQ(f.game.PlayerX, 324);
  for (int y = 325; y <= 329; ++y) {
    for (int x = 310; x <= 319; ++x) EXPECT_EQ(f.At(x, y), Blue) << x << "," << y;
  }
  for (int x = 320; x <= 324; ++x) EXPECT_EQ(f.At(x, 327), Yellow) << x;
}

TEST(MovePlayer, UpFromTheStartLaysItsFirstTrailStepOnTheSecondStep) {
  MoveFixture f;
  f.SteerOneStep(Direction::Up);
  EXPECT_EQ(f.game.PlayerY, 324);
  EXPECT_EQ(f.game.AheadColour, Blue);
  EXPECT_EQ(f.game.TrailSteps, 0);
  EXPECT_EQ(f.game.TurnCount, 0);

  f.StepOnce();
  EXPECT_EQ(f.game.PlayerY, 321);
  EXPECT_EQ(f.game.AheadColour, Red);
  EXPECT_EQ(f.game.TrailSteps, 1);
  ASSERT_EQ(f.game.TurnCount, 1);
  ASSERT_EQ(f.game.TurnList.size(), 1u);
  EXPECT_EQ(f.game.TurnList[0].x, 320);
  EXPECT_EQ(f.game.TurnList[0].y, 324);
}

struct PixelCase {
  int y, colour;
};

TEST(MovePlayer, OpenTrailShowsWhiteStepsWithRedGridPointsAndBlackUnderTheMarker) {
  MoveFixture f;
  f.SteerOneStep(Direction::Up);
  f.Steps(4);  // 324, 321, 318, 315, 312
  ASSERT_EQ(f.game.PlayerY, 312);
  EXPECT_EQ(f.game.TrailSteps, 4);
  const PixelCase column[] = {
      {311, Red},   {312, Black},      {313, Black},      {314, Black},      {315, LightCyan},
      {316, White}, {317, White},      {318, Red},        {319, White},      {320, White},
      {321, Red},   {322, LightGreen}, {323, LightGreen}, {324, LightGreen}, {325, Blue},
      {326, Blue},  {327, Blue},
  };
  for (const PixelCase& c : column) {
    for (int x = 319; x <= 321; ++x) EXPECT_EQ(f.At(x, c.y), c.colour) << x << "," << c.y;
  }
  EXPECT_EQ(f.At(318, 316), Red);  // the trail is three pixels wide, no more
  EXPECT_EQ(f.At(322, 316), Red);
}

struct ReversalCase {
  const char* ground;
  int fill;  // what the marker moves over; Red leaves the field as it is
  bool zapped;
};

class ReversalTest : public ::testing::TestWithParam<ReversalCase> {};

TEST_P(ReversalTest, ZapsOnlyOnTheRedArea) {
  const ReversalCase c = GetParam();
  MoveFixture f;
  if (c.fill != Red) {
    f.surface.SetFill(Solid, c.fill);
    f.surface.FillBar(40, 30, 600, 321);
  }
  f.SteerOneStep(Direction::Up);
  f.Steps(2);
  ASSERT_EQ(f.game.PlayerY, 318);
  EXPECT_EQ(f.game.AheadColour, c.fill);

  f.SteerOneStep(Direction::Down);
  if (c.zapped) {
    // The next step lost the life instead of moving: the marker is back at the start.
    EXPECT_EQ(f.game.PlayerX, 320);
    EXPECT_EQ(f.game.PlayerY, 327);
    EXPECT_EQ(f.game.StepY, 0);
    EXPECT_FALSE(f.game.Zapped);
    EXPECT_EQ(f.game.TrailSteps, 0);
  } else {
    EXPECT_EQ(f.game.PlayerY, 321);
    EXPECT_EQ(f.game.StepY, 3);
    EXPECT_FALSE(f.game.Zapped);
  }
}

INSTANTIATE_TEST_SUITE_P(Grounds, ReversalTest,
                         ::testing::Values(ReversalCase{"red", Red, true},
                                           ReversalCase{"blue", Blue, false},
                                           ReversalCase{"captured", Green, false}),
                         [](const auto& info) { return std::string(info.param.ground); });

// Every reversal out on the red area, after a recorded corner where the move is sideways.
struct RedReversalCase {
  const char* name;
  std::vector<Direction> legs;  // three steps each, from the start point
  Direction reverse;
};

class RedReversalTest : public ::testing::TestWithParam<RedReversalCase> {};

TEST_P(RedReversalTest, CostsALife) {
  const RedReversalCase& c = GetParam();
  MoveFixture f;
  for (Direction d : c.legs) {
    f.SteerOneStep(d);
    f.Steps(2);
  }
  ASSERT_EQ(f.game.AheadColour, Red);
  ASSERT_GT(f.game.TrailSteps, 1);
  const int16_t lives = f.game.Lives;
  f.SteerOneStep(c.reverse);
  EXPECT_EQ(f.game.Lives, lives - 1);
  EXPECT_EQ(f.game.PlayerX, 320);  // back at the start point
  EXPECT_EQ(f.game.PlayerY, 327);
  EXPECT_EQ(f.game.TrailSteps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RedReversalTest,
    ::testing::Values(
        RedReversalCase{
            "RightThenLeft", {Direction::Up, Direction::Up, Direction::Right}, Direction::Left},
        RedReversalCase{
            "LeftThenRight", {Direction::Up, Direction::Up, Direction::Left}, Direction::Right},
        RedReversalCase{"DownThenUp",
                        {Direction::Up, Direction::Up, Direction::Right, Direction::Down},
                        Direction::Up}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovePlayer, ATrailOfOneLaidStepStaysOpenOnBlue) {
  // Red only three steps deep: the first step onto it is laid, the next two are not (Blue lies
  // two steps on), and then the marker reaches Blue with one laid step.
  MoveFixture f;
  f.surface.SetDrawMode(Copy);
  f.surface.SetFill(Solid, Blue);
  f.surface.FillBar(40, 30, 600, 312);
  const auto before = f.surface.Pixels();
  f.SteerOneStep(Direction::Up);
  f.Steps(4);
  ASSERT_EQ(f.game.PlayerY, 312);
  EXPECT_EQ(f.game.AheadColour, Blue);
  EXPECT_EQ(f.game.TrailSteps, 1);
  EXPECT_EQ(f.game.TurnCount, 1);
  // Nothing was closed or filled: below the marker the red is as it was but for the laid step.
  for (int y = 318; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) {
      if (x >= 319 && x <= 321) continue;
      ASSERT_EQ(f.At(x, y), before[static_cast<std::size_t>(y) * kSurfaceWidth + x])
          << x << "," << y;
    }
  }
  EXPECT_EQ(f.game.Coverage, 0);
}

TEST(Steer, ReversalOnTheFrameOnlyChangesDirection) {
  MoveFixture f;
  f.SteerOneStep(Direction::Right);
  f.SteerOneStep(Direction::Left);
  EXPECT_EQ(f.game.PlayerX, 320);
  EXPECT_EQ(f.game.StepX, -4);
  EXPECT_FALSE(f.game.Zapped);
}

struct TurnCase {
  int trailSteps;
  int turnCount;
  int sampleStepJump;  // how far NextSampleStep moves over the turn and the step after it
};

std::ostream& operator<<(std::ostream& os, const TurnCase& c) {
  return os << "turn at trail step " << c.trailSteps;
}

class TurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnTest, RecordsACornerOnlyAfterTheFirstTrailStep) {
  const TurnCase c = GetParam();
  MoveFixture f;
  f.SteerOneStep(Direction::Up);
  f.Steps(c.trailSteps);
  ASSERT_EQ(f.game.TrailSteps, c.trailSteps);
  const int cornerY = f.game.PlayerY;
  const int sampleStepBefore = f.game.NextSampleStep;
  f.SteerOneStep(Direction::Right);
  EXPECT_EQ(f.game.TurnCount, c.turnCount);
  EXPECT_EQ(f.game.TurnList.size(), static_cast<std::size_t>(c.turnCount));
  EXPECT_EQ(f.game.NextSampleStep - sampleStepBefore, c.sampleStepJump);
  if (c.turnCount == 2) {
    EXPECT_EQ(f.game.TurnList[1].x, 320);
    EXPECT_EQ(f.game.TurnList[1].y, cornerY);
  }
  EXPECT_EQ(f.game.PlayerX, 324);  // and the move goes on to the right
}

// At one trail step the only change is the sample of that step, taken as the next step begins;
// a recorded corner skips it and the four after it.
INSTANTIATE_TEST_SUITE_P(TrailLengths, TurnTest,
                         ::testing::Values(TurnCase{1, 1, 1}, TurnCase{2, 2, 5},
                                           TurnCase{5, 2, 5}));

struct LaneCase {
  Direction direction;
  int x, y;
};

class LaneTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LaneTest, MoveRunsOnToTheFrameLaneOfItsDirection) {
  const LaneCase c = GetParam();
  MoveFixture f;
  Steer(f.game, c.direction);
  EXPECT_EQ(f.game.PlayerX, c.x);
  EXPECT_EQ(f.game.PlayerY, c.y);
}

INSTANTIATE_TEST_SUITE_P(Directions, LaneTest,
                         ::testing::Values(LaneCase{Direction::Right, 616, 327},
                                           LaneCase{Direction::Left, 24, 327},
                                           LaneCase{Direction::Down, 320, 333}));

TEST(MovePlayer, ACaptureDoesNotStopTheMarker) {
  MoveFixture f;
  Steer(f.game, Direction::Up);  // through the whole red area to the top frame
  EXPECT_EQ(f.game.PlayerX, 320);
  EXPECT_EQ(f.game.PlayerY, 21);
  EXPECT_EQ(f.game.TrailSteps, 0);  // the trail was closed on the way
  EXPECT_EQ(f.At(320, 200), Blue);
  EXPECT_EQ(f.At(320, 22), Yellow);  // the marker on the frame
  // The closed trail is one unbroken Blue line, and the marker left no mark where it went on.
  // (Column 320 itself may carry the capture's seed mark.)
  for (int y = 25; y <= 324; ++y) {
    EXPECT_EQ(f.At(319, y), Blue) << y;
    EXPECT_EQ(f.At(321, y), Blue) << y;
  }
}

TEST(MovePlayer, TheLastTwoStepsBeforeBlueHeadOnAreNotLaid) {
  MoveFixture f;
  f.SteerOneStep(Direction::Up);
  while (f.game.PlayerY > 36) f.StepOnce();
  const int laid = (324 - 36) / 3;
  EXPECT_EQ(f.game.TrailSteps, laid);
  for (int y : {33, 30}) {  // still on Red, but Blue lies two steps on
    f.StepOnce();
    EXPECT_EQ(f.game.PlayerY, y);
    EXPECT_EQ(f.game.AheadColour, Red);
    EXPECT_EQ(f.game.TrailSteps, laid);
  }
  f.StepOnce();  // onto the frame: the capture
  EXPECT_EQ(f.game.PlayerY, 27);
  EXPECT_EQ(f.game.TrailSteps, 0);
}

TEST(MovePlayer, TakesOneStepAtATimeInTheDemonstration) {
  MoveFixture f;
  f.game.DemoMode = true;
  Steer(f.game, Direction::Right);
  EXPECT_EQ(f.game.PlayerX, 324);
  MovePlayer(f.game);
  EXPECT_EQ(f.game.PlayerX, 328);
}

TEST(MovePlayer, AKeyStopsTheMarkerAfterTheStepInProgressAndLeavesTheKey) {
  MoveFixture f;
  f.SteerOneStep(Direction::Up);
  f.Steps(3);
  f.machine.Type({' '});
  MovePlayer(f.game);
  EXPECT_EQ(f.game.PlayerY, 312);  // one step further, standing on the red area
  EXPECT_EQ(f.game.AheadColour, Red);
  EXPECT_TRUE(f.console.KeyWaiting());
  EXPECT_EQ(f.console.ReadKeyCode(), ' ');
}

TEST(FinishTrail, DrawsEverySegmentOfAListLongerThanSevenPoints) {
  MoveFixture f;
  Game& g = f.game;
  // A staircase of twelve corners.
  const TrailPoint corners[] = {{100, 300}, {100, 270}, {140, 270}, {140, 240},
                                {180, 240}, {180, 210}, {220, 210}, {220, 180},
                                {260, 180}, {260, 150}, {300, 150}, {300, 120}};
  for (const TrailPoint& p : corners) {
    g.PlayerX = p.x;
    g.PlayerY = p.y;
    RecordTurn(g);
  }
  ASSERT_EQ(g.TurnCount, 12);
  g.PlayerX = 340;
  g.PlayerY = 120;
  FinishTrail(g, Blue);
  ASSERT_EQ(g.TurnCount, 13);
  ASSERT_EQ(g.TurnList.size(), 13u);
  for (std::size_t i = 1; i < g.TurnList.size(); ++i) {
    const int mx = (g.TurnList[i - 1].x + g.TurnList[i].x) / 2;
    const int my = (g.TurnList[i - 1].y + g.TurnList[i].y) / 2;
    EXPECT_EQ(f.At(mx, my), Blue) << "segment " << i;
    EXPECT_EQ(f.At(mx + (my == g.TurnList[i].y ? 0 : 1), my + (my == g.TurnList[i].y ? 1 : 0)),
              Blue)
        << "segment " << i << " is three pixels thick";
  }
  EXPECT_EQ(f.At(120, 290), Red);  // nothing between the segments
}

TEST(FinishTrail, DrawsNothingBelowTwoPoints) {
  MoveFixture f;
  f.game.PlayerX = 200;
  f.game.PlayerY = 150;
  const auto before = f.surface.Pixels();
  FinishTrail(f.game, Blue);
  EXPECT_EQ(f.game.TurnCount, 1);
  EXPECT_TRUE(f.surface.Pixels() == before);
}

TEST(MovePlayer, LosingALifeErasesATrailOfManyCorners) {
  MoveFixture f;
  f.SteerOneStep(Direction::Up);
  f.Steps(5);
  for (int corner = 0; corner < 4; ++corner) {
    f.SteerOneStep(Direction::Right);
    f.Steps(2);
    f.SteerOneStep(Direction::Up);
    f.Steps(2);
  }
  ASSERT_EQ(f.game.TurnCount, 9);   // the start point and eight corners
  f.SteerOneStep(Direction::Down);  // a reversal on the red area
  ASSERT_EQ(f.game.PlayerY, 327);

  GameFixture fresh;
  DrawPlayfield(fresh.game);
  ResetPlayer(fresh.game);
  int differ = 0;
  for (int y = 0; y < 330; ++y) {  // above the lives number, which the loss of a life redraws
    for (int x = 0; x < kSurfaceWidth; ++x) differ += f.At(x, y) != fresh.surface.Pixel(x, y);
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace zorbik
