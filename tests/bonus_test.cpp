// The bonus round on the headless machine: the countdown, the four bouncing lines, the round's
// samples and hit test, its end and its award.
#include "play/bonus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "game_fixture.h"
#include "levels/levels.h"
#include "pc/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {
namespace {

// A bonus round about to begin, as the level end leaves it: a fresh field with the black place
// for the countdown, the round's HUD and the marker at the start point.
struct BonusRound : ::testing::Test, GameFixture {
  void SetUp() override {
    machine.SetTimeOfDay({9, 15, 0, 0});
    game.SoundOff = true;
    game.Level = 2;
    PlaceMeanies(game);
    SetUpBonusRound(game);
    game.BonusRound = true;
    DrawPlayfield(game);
    surface.SetFill(Solid, Black);
    surface.FillBar(290, 0, 330, 15);
    DrawHud(game);
    ResetPlayer(game);
    machine.ClearTones();
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) StepBonusRound(game);
  }

  // The move of a direction, as Steer sets it, without Steer's rules.
  void SetMove(int16_t stepX, int16_t stepY, int16_t targetX, int16_t targetY) {
    game.StepX = stepX, game.StepY = stepY, game.TargetX = targetX, game.TargetY = targetY;
  }

  // The pixels a bonus line covers: 3 rows high, from its left end to its right end.
  static bool OnLine(const BonusLine& line, int x, int y) {
    return x >= line.X && x <= line.XRight && y >= line.Y - 1 && y <= line.Y + 1;
  }
};

// What the countdown's place shows with `text` standing on its black box.
std::array<uint8_t, kSurfaceWidth * kSurfaceHeight> CountdownPicture(const std::string& text) {
  Surface expected;
  expected.OpenGraphics(kGraphicsDriver, 1);
  expected.SetFill(Solid, Black);
  expected.FillBar(290, 0, 330, 15);
  expected.SetFont(FontBitmap, Horizontal, 1);
  expected.SetColour(White);
  expected.DrawText(300, 5, text);
  return expected.Pixels();
}

::testing::AssertionResult CountdownShows(const Surface& s, const std::string& text) {
  const auto expected = CountdownPicture(text);
  for (int y = 0; y <= 15; ++y) {
    for (int x = 290; x <= 330; ++x) {
      if (s.Pixel(x, y) != expected[static_cast<std::size_t>(y) * kSurfaceWidth + x]) {
        return ::testing::AssertionFailure() << "the countdown's place differs from \"" << text
                                             << "\" at (" << x << "," << y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(BonusRound, SetUpPlacesTheLinesAndStartsTheCountdownWithoutDrawing) {
  game.BonusLinesDrawn = true;
  game.BonusCountdown = -7;
  const auto before = surface.Pixels();
  SetUpBonusRound(game);
  const int16_t starts[4][4] = {
      {48, 90, 4, 3}, {492, 90, -4, -3}, {48, 192, 4, -6}, {492, 192, -8, 3}};
  for (int i = 0; i < 4; ++i) {
    const BonusLine& line = game.BonusLines[static_cast<std::size_t>(i)];
    EXPECT_EQ(line.X, starts[i][0]) << "line " << i + 1;
    EXPECT_EQ(line.Y, starts[i][1]) << "line " << i + 1;
    EXPECT_EQ(line.DX, starts[i][2]) << "line " << i + 1;
    EXPECT_EQ(line.DY, starts[i][3]) << "line " << i + 1;
  }
  EXPECT_FALSE(game.BonusLinesDrawn);
  EXPECT_EQ(game.BonusCountdown, 1000);
  EXPECT_EQ(surface.Pixels(), before);
}

TEST_F(BonusRound, FirstStepShows999AndErasesNothing) {
  // Colours that an erase at the start places would show.
  for (BonusLine& line : game.BonusLines) line.Colour = White;
  const BonusLine starts[4] = {game.BonusLines[0], game.BonusLines[1], game.BonusLines[2],
                               game.BonusLines[3]};
  Steps(1);
  EXPECT_EQ(game.BonusCountdown, 999);
  EXPECT_EQ(game.CountdownText, "999");
  EXPECT_TRUE(CountdownShows(surface, "999"));
  EXPECT_TRUE(game.BonusLinesDrawn);
  for (const BonusLine& start : starts) {
    for (int x = start.X; x <= start.X + 20; ++x) {
      for (int y = start.Y - 1; y <= start.Y + 1; ++y) {
        ASSERT_EQ(surface.Pixel(x, y), Red) << "an erase at the start place, at " << x << "," << y;
      }
    }
  }
  for (const BonusLine& line : game.BonusLines) {
    EXPECT_EQ(line.XRight, line.X + 20);
    EXPECT_EQ(surface.Pixel(line.X + 10, line.Y), Red ^ line.Colour);
  }
  EXPECT_EQ(game.BonusLines[0].X, 52);
  EXPECT_EQ(game.BonusLines[0].Y, 93);
  EXPECT_EQ(game.BonusLines[3].X, 484);
  EXPECT_EQ(game.BonusLines[3].Y, 195);
}

TEST_F(BonusRound, OnlyTheNewestCopiesStayAndTheCountdownFollows) {
  const auto field = surface.Pixels();
  for (int n = 1; n <= 400; ++n) {
    Steps(1);
    if (n % 50 != 0 && n != 1 && n != 2) continue;
    // The field as it was, with the countdown and exactly the four lines of this step.
    auto expected = field;
    const auto countdown = CountdownPicture(game.CountdownText);
    for (int y = 0; y <= 15; ++y) {
      for (int x = 290; x <= 330; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kSurfaceWidth + x;
        expected[i] = countdown[i];
      }
    }
    for (const BonusLine& line : game.BonusLines) {
      for (int y = line.Y - 1; y <= line.Y + 1; ++y) {
        for (int x = line.X; x <= line.XRight; ++x) {
          if (x < 0 || y < 0 || x >= kSurfaceWidth || y >= kSurfaceHeight) continue;
          uint8_t& p = expected[static_cast<std::size_t>(y) * kSurfaceWidth + x];
          p = static_cast<uint8_t>(p ^ line.Colour);
        }
      }
    }
    ASSERT_EQ(game.CountdownText, std::to_string(1000 - n));
    ASSERT_TRUE(surface.Pixels() == expected) << "after step " << n;
  }
}

// Where each line turns: the first position at or beyond a wall on its path.
struct TurnCase {
  int line;
  int minX, maxX, minY, maxY;
};

TEST_F(BonusRound, LinesTurnOnTheGridOfThePlayersSteps) {
  const TurnCase cases[] = {{1, 16, 632, 18, 342},
                            {2, 16, 632, 18, 342},
                            {3, 16, 632, 18, 342},
                            // 8 pixels a step: it turns at 12 and 636, its right end at 656.
                            {4, 12, 636, 18, 342}};
  TurnCase seen[4];
  for (int i = 0; i < 4; ++i) seen[i] = {i + 1, 9999, -9999, 9999, -9999};
  for (int n = 0; n < 3000; ++n) {
    Steps(1);
    for (int i = 0; i < 4; ++i) {
      const BonusLine& line = game.BonusLines[static_cast<std::size_t>(i)];
      ASSERT_EQ(line.X % 4, 0);
      ASSERT_EQ(line.Y % 3, 0);
      seen[i].minX = std::min<int>(seen[i].minX, line.X);
      seen[i].maxX = std::max<int>(seen[i].maxX, line.X);
      seen[i].minY = std::min<int>(seen[i].minY, line.Y);
      seen[i].maxY = std::max<int>(seen[i].maxY, line.Y);
    }
  }
  for (const TurnCase& c : cases) {
    const TurnCase& s = seen[c.line - 1];
    EXPECT_EQ(s.minX, c.minX) << "line " << c.line;
    EXPECT_EQ(s.maxX, c.maxX) << "line " << c.line;
    EXPECT_EQ(s.minY, c.minY) << "line " << c.line;
    EXPECT_EQ(s.maxY, c.maxY) << "line " << c.line;
  }
}

TEST_F(BonusRound, LineFourReachesPastTheRightEdgeAndComesBack) {
  // From 492 down by 8 to 12, then up by 8: 636 is its 138th position.
  Steps(137);
  EXPECT_EQ(game.BonusLines[3].X, 628);
  Steps(1);
  EXPECT_EQ(game.BonusLines[3].X, 636);
  EXPECT_EQ(game.BonusLines[3].XRight, 656);
  Steps(1);
  EXPECT_EQ(game.BonusLines[3].X, 628);
  // The copy at 636 was erased whole: nothing of it is left at the right edge.
  const BonusLine& line = game.BonusLines[3];
  for (int y = 0; y < kSurfaceHeight; ++y) {
    bool covered = false;
    for (const BonusLine& other : game.BonusLines) covered = covered || OnLine(other, 639, y);
    if (!covered) {
      ASSERT_EQ(surface.Pixel(639, y), Blue) << "y " << y << ", line at " << line.Y;
    }
  }
}

TEST_F(BonusRound, RecordsThePlayersPositionOnceWhenASampleIsDue) {
  game.PlayerX = 100, game.PlayerY = 201;
  game.TrailSteps = 3;
  game.NextSampleStep = 3;
  Steps(1);
  EXPECT_EQ(game.SampleCount, 1);
  EXPECT_EQ(game.NextSampleStep, 4);
  EXPECT_EQ(game.TrailSamples[1].P1.x, 100);
  EXPECT_EQ(game.TrailSamples[1].P1.y, 201);
  Steps(1);  // the trail has not grown: no sample is due
  EXPECT_EQ(game.SampleCount, 1);
}

// A sample placed where line 1 lands on the first step (X 52..72, Y 93).
struct HitCase {
  const char* name;
  int sampleX, sampleY;
  bool demo;
  bool zapped;
};

class BonusHitTest : public BonusRound, public ::testing::WithParamInterface<HitCase> {};

TEST_P(BonusHitTest, OnlyAnEndOnARecordedPositionZaps) {
  const HitCase& c = GetParam();
  game.DemoMode = c.demo;
  game.SampleCount = 1;
  game.TrailSamples[1].P1 = {static_cast<int16_t>(c.sampleX), static_cast<int16_t>(c.sampleY)};
  Steps(1);
  EXPECT_EQ(game.Zapped, c.zapped);
  EXPECT_EQ(game.HitX, c.zapped ? c.sampleX : 0);
  EXPECT_EQ(game.HitY, c.zapped ? c.sampleY : 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, BonusHitTest,
                         ::testing::Values(HitCase{"LeftEnd", 52, 93, false, true},
                                           HitCase{"RightEnd", 72, 93, false, true},
                                           HitCase{"Middle", 60, 93, false, false},
                                           HitCase{"PixelBelowTheEnd", 52, 94, false, false},
                                           HitCase{"EndInTheDemonstration", 52, 93, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BonusRound, TheLastMatchFoundIsReported) {
  // Line 1's left end and line 4's right end land on recorded positions in the same step.
  game.SampleCount = 2;
  game.TrailSamples[1].P1 = {52, 93};
  game.TrailSamples[2].P1 = {504, 195};
  Steps(1);
  EXPECT_TRUE(game.Zapped);
  EXPECT_EQ(game.HitX, 504);
  EXPECT_EQ(game.HitY, 195);
}

struct PauseCase {
  int16_t speed, delayUnit;
  int64_t pauseMs;
};

class BonusPauseTest : public BonusRound, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(BonusPauseTest, EveryStepWaitsOneMeanieMove) {
  const PauseCase& c = GetParam();
  game.SpeedSetting = c.speed;
  game.DelayUnit = c.delayUnit;
  const int64_t waitsBefore = machine.WaitCount(), msBefore = machine.TotalWaitMs();
  Steps(5);
  EXPECT_EQ(machine.TotalWaitMs() - msBefore, 5 * c.pauseMs);
  EXPECT_EQ(machine.WaitCount() - waitsBefore, c.pauseMs > 0 ? 5 : 0);
  EXPECT_EQ(game.BonusCountdown, 995);
}

INSTANTIATE_TEST_SUITE_P(Speeds, BonusPauseTest,
                         ::testing::Values(PauseCase{10, 1, 10}, PauseCase{7, 3, 21},
                                           PauseCase{0, 4, 0},
                                           // The product is taken as an unsigned 16-bit count.
                                           PauseCase{-1, 1, 65535}, PauseCase{300, 300, 24464}));

// How a round goes on or ends in the movement loop: the marker runs along the bottom frame to the
// right (74 steps and one more that finds the lane), so no trail or capture changes Coverage.
struct EndCase {
  const char* name;
  double coverage;
  int16_t countdown;
  int stepsUntilEnd;  // 0: the round goes on
};

class BonusEndTest : public BonusRound, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BonusEndTest, EndsAtTheFirstMovementStepThatFindsItOver) {
  const EndCase& c = GetParam();
  game.Coverage = c.coverage;
  game.BonusCountdown = c.countdown;
  // For the level end's "Press any key", after the whole move; it is only looked at.
  machine.KeyAt(machine.NowMs() + 2000, ' ');
  SetMove(4, 0, 616, 0);
  MovePlayer(game);
  if (c.stepsUntilEnd == 0) {
    EXPECT_TRUE(game.BonusRound);
    EXPECT_EQ(game.Level, 2);
    EXPECT_EQ(game.PlayerX, 616);
    EXPECT_EQ(game.BonusCountdown, c.countdown - 75);
    return;
  }
  EXPECT_FALSE(game.BonusRound);
  EXPECT_EQ(game.Level, 3);
  EXPECT_EQ(game.BonusCountdown, c.countdown - c.stepsUntilEnd);
  EXPECT_EQ(game.PlayerX, 320) << "the level end puts the marker back at the start";
}

INSTANTIATE_TEST_SUITE_P(Rounds, BonusEndTest,
                         ::testing::Values(EndCase{"CoverageExactly60GoesOn", 60, 1000, 0},
                                           EndCase{"CoverageAbove60Ends", 61, 1000, 1},
                                           EndCase{"CountdownReachingZeroEnds", 0, 1, 1},
                                           EndCase{"CountdownOneStepLater", 0, 2, 2},
                                           EndCase{"CountdownAlreadyBelowZeroEnds", 0, -5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BonusRound, ACountdownRunOutWhileStandingStillEndsAtTheNextMove) {
  // The main loop's idle steps: the countdown passes 0 and shows negative values.
  Steps(1005);
  EXPECT_EQ(game.BonusCountdown, -5);
  EXPECT_TRUE(CountdownShows(surface, "-5"));
  EXPECT_TRUE(game.BonusRound) << "only the movement loop ends a round";
  game.LevelStartScore = 4000;
  game.Score = 4000;
  machine.Type({' '});
  SetMove(0, -3, 0, 21);
  MovePlayer(game);
  EXPECT_FALSE(game.BonusRound);
  EXPECT_EQ(game.BonusCountdown, -6);
  EXPECT_EQ(game.Score, 4000) << "no coverage, no award";
}

TEST_F(BonusRound, TheAwardReplacesWhateverTheRoundDidToTheScore) {
  game.LevelStartScore = 5000;
  game.Score = 5999;
  game.HighScore = 5999;
  game.Coverage = 61;
  machine.Type({' '});
  SetMove(4, 0, 616, 0);
  MovePlayer(game);
  EXPECT_EQ(game.BonusAward, 3050);
  EXPECT_EQ(game.Score, 8050);
  EXPECT_EQ(game.HighScore, 8050);
  EXPECT_EQ(game.LevelStartScore, 8050);
}

// The marker cuts up from the start point at x 320 while line 1 goes right by 4 and down by 3 from
// (48, 90): at its 65th to 67th positions its middle lies over the trail, at its 68th, (320, 294),
// its left end lands on a recorded position.
TEST_F(BonusRound, ALinesMiddleOverTheTrailDoesNoHarmItsEndZaps) {
  Steps(50);
  game.Lives = 0;  // a life taken now would end the game
  SetMove(0, -3, 0, 21);
  auto recorded = [&](int x, int y) {
    for (int i = 1; i <= game.SampleCount; ++i) {
      const TrailPoint p = game.TrailSamples[static_cast<std::size_t>(i)].P1;
      if (p.x == x && p.y == y) return true;
    }
    return false;
  };
  int crossings = 0;
  bool zapped = false;
  for (int i = 0; i < 110 && !zapped; ++i) {
    machine.Type({' '});  // a waiting key ends the movement loop after one step
    MovePlayer(game);
    EXPECT_EQ(game.console.ReadKeyCode(), ' ');
    const BonusLine& line = game.BonusLines[0];
    zapped = game.PlayerY == 327 && game.TrailSteps == 0 && i > 1;
    if (zapped) {
      EXPECT_EQ(line.X, 320) << "the left end on the trail";
      EXPECT_EQ(line.Y, 294);
    } else if (line.X < 320 && line.XRight > 320 && recorded(320, line.Y)) {
      ++crossings;
    }
  }
  EXPECT_EQ(crossings, 3) << "steps in which the middle of line 1 lay over a recorded position";
  EXPECT_TRUE(zapped);
  EXPECT_EQ(game.Lives, 0) << "a zap in a bonus round takes no life";
}

TEST_F(BonusRound, AnEndOnTheTrailZapsButTakesNoLife) {
  Steps(56);
  game.Lives = 0;  // a life taken now would end the game
  game.LivesText = "0";
  SetMove(0, -3, 0, 21);
  MovePlayer(game);  // returns after the life-loss sequence
  EXPECT_EQ(game.Lives, 0);
  EXPECT_EQ(game.LivesText, "0");
  EXPECT_TRUE(game.BonusRound);
  EXPECT_EQ(game.BonusLines[0].X, 320);
  EXPECT_EQ(game.BonusLines[0].Y, 294);
  EXPECT_EQ(game.PlayerX, 320);
  EXPECT_EQ(game.PlayerY, 327) << "the marker is back at the start";
  EXPECT_FALSE(game.Zapped);
  // The loss took the lines off the surface; the next step draws them without an erase.
  EXPECT_FALSE(game.BonusLinesDrawn);
  for (int y = 30; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) ASSERT_EQ(surface.Pixel(x, y), Red) << x << "," << y;
  }
  Steps(1);
  for (const BonusLine& line : game.BonusLines) {
    EXPECT_EQ(surface.Pixel(line.X + 10, line.Y), Red ^ line.Colour);
  }
}

}  // namespace
}  // namespace zorbik
