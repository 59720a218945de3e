// A zap: the burst, the trail taken back into the red area, one life less, the menu at the end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "levels/levels.h"
#include "levels_support.h"

namespace zorbik {
namespace {

// A game whose player has cut a trail straight up from the start point and stands on the red
// area with the trail open.
struct CutTrail : PlayingGame {
  std::array<uint8_t, kSurfaceWidth * kSurfaceHeight> beforeCut{};

  CutTrail() {
    beforeCut = surface.Pixels();
    machine.KeyAt(machine.NowMs() + 200, 'x');  // stops the marker
    Steer(game, Direction::Up);
    console.ReadKeyCode();
  }
};

TEST(LoseLife, AReversalTakesTheTrailBackAndCostsALife) {
  CutTrail f;
  Game& g = f.game;
  ASSERT_FALSE(g.Zapped);
  ASSERT_GT(g.TrailSteps, 5) << "the trail is open";
  ASSERT_LT(g.PlayerY, 321);

  ASSERT_TRUE(f.Run([&] { Steer(g, Direction::Down); }));

  EXPECT_EQ(g.Lives, 5);
  EXPECT_EQ(g.LivesText, "5");
  EXPECT_EQ(HudNumberMismatches(f.surface, kLivesNumber, 95, 335, FontSmall, 5, "5", LivesLabel()),
            0);
  EXPECT_EQ(f.CountColour({40, 30, 600, 321}, Red), 561 * 292) << "trail and meanies are gone";
  EXPECT_EQ(f.CountColour({317, 322, 323, 325}, Blue), 7 * 4) << "where the trail began";
  EXPECT_EQ(DifferencesOutside(f.beforeCut, f.surface, {kLivesNumber, kStartMarker}), 0);
  EXPECT_EQ(g.PlayerX, 320);
  EXPECT_EQ(g.PlayerY, 327);
  EXPECT_EQ(f.Pixel(318, 327), Yellow) << "the marker at the start";
  EXPECT_FALSE(g.Zapped);
  EXPECT_EQ(g.TrailSteps, 0);
  EXPECT_EQ(g.TurnCount, 0);
  EXPECT_EQ(g.Meanies[0].HistoryCount, 0);
}

TEST(LoseLife, AReversalCentresTheBurstOnThePlayer) {
  CutTrail f;
  Game& g = f.game;
  const auto before = f.surface.Pixels();
  const int x = g.PlayerX, y = g.PlayerY;
  f.StopAfter(50);  // inside the pause that shows the burst

  ASSERT_FALSE(f.Run([&] { Steer(g, Direction::Down); }));

  EXPECT_EQ(g.HitX, x);
  EXPECT_EQ(g.HitY, y);
  auto was = [&](int px, int py) {
    return before[static_cast<std::size_t>(py) * kSurfaceWidth + px];
  };
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(f.Pixel(x - 4 * i, y), was(x - 4 * i, y) ^ Red) << "rectangle " << i;
    EXPECT_EQ(f.Pixel(x + 4 * i, y), was(x + 4 * i, y) ^ Red) << "rectangle " << i;
  }
  EXPECT_EQ(f.Pixel(x - 49, y), was(x - 49, y));
  EXPECT_EQ(f.Pixel(x + 49, y), was(x + 49, y));
}

// A cut started from a lane of the frame, made one step at a time, then a reversal on the red
// area: the zap must take the whole trail away, and the frame and the red area show exactly what
// they showed before the cut.
struct Leg {
  Direction direction;
  int steps;
};

struct FrameCut {
  const char* name;
  int16_t x, y;  // where the marker starts, on a lane of the frame
  std::vector<Leg> legs;
};

const FrameCut kFrameCuts[] = {
    // The first step onto the red area, then a turn at once: no corner is kept for it.
    {"TopTurnLeftAtOnce", 400, 21, {{Direction::Down, 3}, {Direction::Left, 5}}},
    {"TopTurnRightAtOnce", 400, 21, {{Direction::Down, 3}, {Direction::Right, 4}}},
    {"BottomTurnLeftAtOnce", 400, 327, {{Direction::Up, 2}, {Direction::Left, 5}}},
    {"LeftTurnDownAtOnce", 24, 150, {{Direction::Right, 4}, {Direction::Down, 6}}},
    {"RightTurnUpAtOnce", 616, 150, {{Direction::Left, 4}, {Direction::Up, 6}}},
    // A corner further in, and a straight cut: the corner is kept.
    {"TopTurnLeftLater", 400, 21, {{Direction::Down, 6}, {Direction::Left, 5}}},
    {"TopStraight", 400, 21, {{Direction::Down, 8}}},
};

void PrintTo(const FrameCut& c, std::ostream* os) {
  *os << c.name;
}

class LoseLifeOnACutFromTheFrame : public ::testing::TestWithParam<FrameCut> {};

TEST_P(LoseLifeOnACutFromTheFrame, LeavesTheFieldAsItWasBeforeTheCut) {
  const FrameCut& c = GetParam();
  PlayingGame f;
  Game& g = f.game;
  // The marker moves from the start point to the lane (drawn in Xor, so drawing it again there
  // takes it away).
  f.surface.SetDrawMode(Xor);
  f.surface.SetPen(Solid, 0, 3);
  f.surface.SetColour(White);
  f.surface.DrawLine(g.PlayerX, g.PlayerY, g.PrevX, g.PrevY);
  const auto before = f.surface.Pixels();
  g.PlayerX = c.x, g.PlayerY = c.y;
  g.PrevX = static_cast<int16_t>(c.x - 4), g.PrevY = c.y;
  f.surface.DrawLine(g.PlayerX, g.PlayerY, g.PrevX, g.PrevY);
  g.AheadColour = Blue;

  // One step a call, with the meanies kept from hitting anything.
  g.DemoMode = true;
  Direction last = Direction::Up;
  for (const Leg& leg : c.legs) {
    for (int i = 0; i < leg.steps; ++i) Steer(g, leg.direction);
    last = leg.direction;
  }
  g.DemoMode = false;
  ASSERT_GT(g.TrailSteps, 1) << "the trail is open";
  ASSERT_EQ(g.Lives, 6);

  const Direction back = last == Direction::Up     ? Direction::Down
                         : last == Direction::Down ? Direction::Up
                         : last == Direction::Left ? Direction::Right
                                                   : Direction::Left;
  ASSERT_TRUE(f.Run([&] { Steer(g, back); }));
  ASSERT_EQ(g.Lives, 5) << "the reversal cost a life";

  EXPECT_EQ(DifferencesOutside(before, f.surface, {kLivesNumber, kStartMarker}), 0);
  EXPECT_EQ(f.CountColour({40, 30, 600, 321}, Red), 561 * 292) << "the red area is whole";
  int notBlue = 0;
  for (int x = 0; x <= 639; ++x) {
    notBlue += f.Pixel(x, 29) != Blue;
    notBlue += f.Pixel(x, 322) != Blue;
  }
  for (int y = 30; y <= 321; ++y) {
    notBlue += f.Pixel(39, y) != Blue;
    notBlue += f.Pixel(601, y) != Blue;
  }
  EXPECT_EQ(notBlue, 0) << "the frame's inner edge";
}

INSTANTIATE_TEST_SUITE_P(Cuts, LoseLifeOnACutFromTheFrame, ::testing::ValuesIn(kFrameCuts),
                         [](const auto& info) { return std::string(info.param.name); });

struct HitCase {
  const char* name;
  int16_t hitX, hitY;  // 0: none recorded
  int centreX, centreY;
};

// With no trail open (the player reversed on a strip of red one step wide, or stood on the frame)
// the burst comes and goes and only the lives number changes.
const HitCase kHitCases[] = {
    {"TopLeftCorner", 24, 21, 24, 21},
    {"OnThePlayer", 0, 0, 200, 327},
    {"RedArea", 560, 300, 560, 300},
};

class LoseLifeWithoutTrail : public ::testing::TestWithParam<HitCase> {
 protected:
  static void Zap(PlayingGame& f) {
    const HitCase& c = GetParam();
    f.game.PlayerX = 200;  // on the bottom frame; no marker is drawn there
    f.game.PlayerY = 327;
    f.game.Zapped = true;
    f.game.HitX = c.hitX;
    f.game.HitY = c.hitY;
  }
};

TEST_P(LoseLifeWithoutTrail, TheBurstShowsThenLeavesNoTrace) {
  const HitCase& c = GetParam();
  {
    PlayingGame f;
    Zap(f);
    const auto before = f.surface.Pixels();
    f.StopAfter(50);
    ASSERT_FALSE(f.Run([&] { LoseLife(f.game); }));
    EXPECT_EQ(f.game.HitX, c.centreX);
    EXPECT_EQ(f.game.HitY, c.centreY);
    const int x = c.centreX + 4 * 12, y = c.centreY;  // the outermost rectangle's right side
    EXPECT_EQ(f.Pixel(x, y), before[static_cast<std::size_t>(y) * kSurfaceWidth + x] ^ Red);
  }
  PlayingGame f;
  Zap(f);
  const auto before = f.surface.Pixels();
  ASSERT_TRUE(f.Run([&] { LoseLife(f.game); }));
  EXPECT_EQ(DifferencesOutside(before, f.surface, {kLivesNumber, kStartMarker}), 0);
  EXPECT_EQ(f.Pixel(200, 327), Blue) << "nothing drawn where the player stood";
  EXPECT_EQ(f.game.Lives, 5);
}

INSTANTIATE_TEST_SUITE_P(Hits, LoseLifeWithoutTrail, ::testing::ValuesIn(kHitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoseLife, ABonusRoundCostsNoLife) {
  PlayingGame f;
  Game& g = f.game;
  g.Lives = 0;
  g.LivesText = "0";
  f.Redraw();
  g.BonusRound = true;
  g.Zapped = true;
  const auto before = f.surface.Pixels();
  f.StopAfter(5000);

  ASSERT_TRUE(f.Run([&] { LoseLife(g); })) << "the menu did not open";

  EXPECT_EQ(g.Lives, 0);
  EXPECT_EQ(g.LivesText, "0");
  EXPECT_EQ(DifferencesOutside(before, f.surface, {kStartMarker}), 0);
  EXPECT_EQ(g.PlayerY, 327);
}

TEST(LoseLife, TheLastLifeShowsMinusOneThenOpensTheMenu) {
  PlayingGame f;
  Game& g = f.game;
  g.SoundOff = false;
  g.Lives = 0;
  g.LivesText = "0";
  f.Redraw();
  g.Zapped = true;
  f.StopAfter(600);  // past the falling tone and the burst, into the menu's own tone

  ASSERT_FALSE(f.Run([&] { LoseLife(g); }));

  EXPECT_EQ(g.Lives, -1);
  EXPECT_EQ(g.LivesText, "-1");
  EXPECT_EQ(HudNumberMismatches(f.surface, kLivesNumber, 95, 335, FontSmall, 5, "-1", LivesLabel()),
            0);
  EXPECT_EQ(f.CountTone(380), 1) << "the menu has begun";
}

TEST(LoseLife, AfterTheLastLifeTheNewGameStartsAtTheStartPoint) {
  PlayingGame f;
  Game& g = f.game;
  g.Lives = 0;
  g.Level = 5;
  g.Zapped = true;
  f.machine.Type({'y'});

  ASSERT_TRUE(f.Run([&] { LoseLife(g); }));

  EXPECT_EQ(g.Lives, 6);
  EXPECT_EQ(g.Level, 1);
  EXPECT_EQ(g.PlayerX, 320);
  EXPECT_EQ(g.PlayerY, 327);
  EXPECT_EQ(f.Pixel(318, 327), Yellow) << "the marker on the new field";
  EXPECT_EQ(HudNumberMismatches(f.surface, kLivesNumber, 95, 335, FontSmall, 5, "6", LivesLabel()),
            0);
}

TEST(LoseLife, SoundsAFallingToneUnlessSoundIsOff) {
  {
    PlayingGame f;
    f.game.SoundOff = false;
    f.game.Zapped = true;
    ASSERT_TRUE(f.Run([&] { LoseLife(f.game); }));
    EXPECT_EQ(f.ToneHz(), (std::vector<int>{580, 520, 460, 400, 340, 280, 220, 160, 100}));
    for (const ToneRecord& t : f.machine.Tones()) EXPECT_EQ(t.endMs - t.startMs, 40);
  }
  PlayingGame f;
  f.game.DelayUnit = 3;
  f.game.Zapped = true;
  const int64_t waited = f.machine.TotalWaitMs();
  ASSERT_TRUE(f.Run([&] { LoseLife(f.game); }));
  EXPECT_TRUE(f.machine.Tones().empty());
  EXPECT_EQ(f.machine.TotalWaitMs() - waited, 100 * 3) << "the burst is still shown";
}

TEST(LoseLife, TheDemonstrationExplainsTheZapInABox) {
  {
    PlayingGame f;
    f.game.DemoMode = true;
    f.game.Zapped = true;
    f.game.HitX = 300;
    f.game.HitY = 200;
    ASSERT_FALSE(f.Run([&] { LoseLife(f.game); })) << "the box waits for a key";
    const Surface& s = f.surface;
    EXPECT_DOUBLE_EQ(
        TextShare(s, 210, 170, FontBitmap, Horizontal, 1, "The meanies just got you.", Yellow),
        1.0);
    EXPECT_DOUBLE_EQ(TextShare(s, 210, 180, FontBitmap, Horizontal, 1, "You lost a life.", Yellow),
                     1.0);
    EXPECT_DOUBLE_EQ(
        TextShare(s, 210, 200, FontBitmap, Horizontal, 1, "       Press Any Key", Yellow), 1.0);
    EXPECT_EQ(f.Pixel(202, 162), Blue) << "the box";
    EXPECT_EQ(f.Pixel(418, 223), Black) << "its shadow";
  }
  PlayingGame f;
  f.game.DemoMode = true;
  f.game.Zapped = true;
  f.game.HitX = 300;
  f.game.HitY = 200;
  f.machine.Type({'q'});
  const auto before = f.surface.Pixels();
  ASSERT_TRUE(f.Run([&] { LoseLife(f.game); }));
  EXPECT_EQ(f.game.LastKey, 'q');
  EXPECT_EQ(DifferencesOutside(before, f.surface, {kLivesNumber, kStartMarker}), 0);
}

}  // namespace
}  // namespace zorbik
