// The menu that ends a game, and the panel it rises on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "levels/levels.h"
#include "levels_support.h"

namespace zorbik {
namespace {

// The tones that one rise leaves in the log: 120 Hz, 116 Hz and so on down to 20 Hz, 26 entries.
// The next step, n = 4, would be 16 Hz and is left out, so five of the 31 frames add nothing.
std::vector<int> Rumble() {
  std::vector<int> hz;
  for (int n = 30; n >= 5; --n) hz.push_back(4 * n);  // 18 Hz and below are not heard
  return hz;
}

// Counts how often run occurs in heard as an unbroken stretch. The search goes on one element past
// the start of a match, not past its end, so overlapping matches would count too; a falling run
// such as Rumble() cannot overlap itself.
int CountRuns(const std::vector<int>& heard, const std::vector<int>& run) {
  int n = 0;
  for (auto at = heard.begin();
       (at = std::search(at, heard.end(), run.begin(), run.end())) != heard.end(); ++at) {
    ++n;
  }
  return n;
}

TEST(PanelBackdrop, RisesInThirtyOneFramesWithItsRumble) {
  PlayingGame f;
  f.surface.SetFill(Solid, Green);
  f.surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  const int64_t retraces = f.machine.RetraceCount();

  PanelBackdrop(f.game);

  EXPECT_EQ(f.machine.RetraceCount() - retraces, 31);
  EXPECT_EQ(f.ToneHz(), Rumble());
  for (const ToneRecord& t : f.machine.Tones()) EXPECT_GE(t.endMs, t.startMs) << "stopped";
  EXPECT_EQ(f.machine.CurrentTone(), 0);

  struct Spot {
    int x, y, colour;
  };
  // Neighbouring spots pin the edges to the pixel: in row 100, x 570 is black and 571 blue; in
  // column 300, y 250 is black and 251 blue.
  const Spot spots[] = {
      {0, 0, Blue},      {639, 349, Blue},  {109, 160, Blue},  {110, 80, Red},    {555, 240, Red},
      {556, 90, Black},  {570, 100, Black}, {571, 100, Blue},  {570, 250, Black}, {571, 250, Blue},
      {300, 250, Black}, {300, 251, Blue},  {121, 241, Black}, {119, 245, Blue},  {555, 85, Red},
      {556, 85, Blue},   {569, 81, Blue},   {570, 85, Blue},   {556, 80, Blue},   {556, 79, Blue},
  };
  for (const Spot& s : spots) EXPECT_EQ(f.Pixel(s.x, s.y), s.colour) << s.x << "," << s.y;
  // The last frame leaves this corner alone; the frame before it left its blue band there.
  EXPECT_EQ(f.CountColour({556, 81, 569, 89}, Blue), 14 * 9);

  // The view is the whole screen again.
  f.surface.PlotPixel(3, 3, White);
  EXPECT_EQ(f.Pixel(3, 3), White);
}

TEST(PanelBackdrop, TheFirstFrameStands300PixelsLow) {
  PlayingGame f;
  f.surface.SetFill(Solid, Green);
  f.surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  f.StopAfter(1);  // ends at the first frame's retrace

  // Run answers false when the time limit cuts the call short, so the surface can be looked at in
  // the middle of the rise.
  EXPECT_FALSE(f.Run([&] { PanelBackdrop(f.game); }));

  EXPECT_EQ(f.CountColour({0, 0, 639, 299}, Green), 640 * 300);
  EXPECT_EQ(f.CountColour({0, 300, 639, 349}, Blue), 640 * 50);
}

TEST(PanelBackdrop, RumblesWithSoundOff) {
  PlayingGame f;
  f.game.SoundOff = true;
  PanelBackdrop(f.game);
  EXPECT_EQ(f.ToneHz(), Rumble());
}

class PlayAgainChoice : public ::testing::TestWithParam<int> {};

TEST_P(PlayAgainChoice, YInEitherCasePlaysAgain) {
  PlayingGame f;
  // Starting from level 1 would let a missing reset pass.
  f.game.Level = 12;
  f.machine.Type({GetParam()});
  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));
  EXPECT_EQ(f.game.LastKey, 'Y');
  EXPECT_EQ(f.game.Level, 1);
  EXPECT_TRUE(f.surface.GraphicsShown());
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayAgainChoice, ::testing::Values('y', 'Y'));

class PlayAgainLeave : public ::testing::TestWithParam<int> {};

// N leaves by throwing ProgramExit, not by returning. The exception is caught by hand so that its
// code can be checked, which EXPECT_THROW would not do.
TEST_P(PlayAgainLeave, NInEitherCaseEndsTheProgram) {
  PlayingGame f;
  f.machine.Type({GetParam()});
  try {
    PlayAgainMenu(f.game);
    ADD_FAILURE() << "the menu returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(f.game.LastKey, 'N');
  EXPECT_FALSE(f.surface.GraphicsShown()) << "left in text mode";
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayAgainLeave, ::testing::Values('n', 'N'));

// A key without a character is 0 and its code, and the menu takes a code that is a choice's
// letter as that letter: Shift+F6 (89, "Y") plays again, Alt+F7 (110, "n") leaves.
TEST(PlayAgainMenu, KeysWithoutACharacterChooseByTheirCodes) {
  {
    PlayingGame f;
    // The menu reads this as two keys: 0 matches no letter and costs one blink, then 89 is taken
    // as Y.
    f.machine.TypeScan(89);
    ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));
    EXPECT_EQ(f.game.LastKey, 'Y');
    EXPECT_EQ(f.game.Level, 1);
  }
  PlayingGame f;
  f.machine.TypeScan(110);
  EXPECT_THROW(PlayAgainMenu(f.game), ProgramExit);
  EXPECT_EQ(f.game.LastKey, 'N');
}

TEST(PlayAgainMenu, DropsOtherKeysOnePerBlinkAndGoesOn) {
  PlayingGame f;
  f.machine.Type({'x', 0, 72, 27, 'y'});  // a cursor key is two codes
  const int64_t waits = f.machine.WaitCount();

  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));

  // A cycle is two waits, letters hidden and letters shown, and takes one code from the queue: x,
  // 0, 72, 27 and y make 10 waits. ESC (27) is dropped like the rest.
  EXPECT_EQ(f.machine.WaitCount() - waits, 5 * 2) << "five blink cycles, one key each";
  EXPECT_EQ(f.game.LastKey, 'Y');
  EXPECT_EQ(f.machine.PendingKeys(), 0u);
}

// The menu neither empties the queue when it opens nor looks at it before blinking: two waits, one
// full cycle, pass and then the waiting y counts.
TEST(PlayAgainMenu, AKeyWaitingBeforeItOpensIsTakenAfterTheFirstBlink) {
  PlayingGame f;
  f.machine.Type({'y'});
  const int64_t waits = f.machine.WaitCount();

  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));

  EXPECT_EQ(f.machine.WaitCount() - waits, 2);
}

TEST(PlayAgainMenu, ShowsTheChoicesAndBlinksTheirLetters) {
  struct Letter {
    const char* text;
    int y, colour;
  };
  const Letter letters[] = {
      {"N", 140, Black}, {"Y", 160, Green}, {"S", 180, Blue}, {"R", 200, Yellow}};
  {
    PlayingGame f;
    f.game.DelayUnit = 20;  // a blink half lasts 2 s
    f.StopAfter(1500);      // in the first half: the letters are hidden
    ASSERT_FALSE(f.Run([&] { PlayAgainMenu(f.game); }));
    const Surface& s = f.surface;
    EXPECT_DOUBLE_EQ(TextShare(s, 292, 82, FontTriplex, Horizontal, 2, "PLAYER", Yellow), 1.0);
    EXPECT_DOUBLE_EQ(
        TextShare(s, 190, 110, FontTriplex, Horizontal, 2, "Would you like to play again?", Green),
        1.0);
    // A hidden letter is one drawn over in Red, the panel's own colour, in two places: at (205, y)
    // and again 2 pixels right and 1 down. Both must be wholly red.
    for (const Letter& l : letters) {
      EXPECT_DOUBLE_EQ(TextShare(s, 205, l.y, FontTriplex, Horizontal, 2, l.text, Red), 1.0);
      EXPECT_DOUBLE_EQ(TextShare(s, 207, l.y + 1, FontTriplex, Horizontal, 2, l.text, Red), 1.0);
    }
  }
  PlayingGame f;
  f.game.DelayUnit = 20;
  f.StopAfter(3500);  // in the second half: the letters are back
  ASSERT_FALSE(f.Run([&] { PlayAgainMenu(f.game); }));
  const Surface& s = f.surface;
  for (const Letter& l : letters) {
    EXPECT_DOUBLE_EQ(TextShare(s, 205, l.y, FontTriplex, Horizontal, 2, l.text, l.colour), 1.0);
  }
  EXPECT_DOUBLE_EQ(
      TextShare(s, 205, 160, FontTriplex, Horizontal, 2, "Y bring em on for more !", Green), 1.0);
  EXPECT_DOUBLE_EQ(
      TextShare(s, 205, 200, FontTriplex, Horizontal, 2, "R reset game options !", Yellow), 1.0);
}

struct LivesCase {
  int16_t before, after;
};

TEST(PlayAgainMenu, ANewGameHasAtLeastSixLives) {
  // The result is the larger of the old count and 6: 9 stays, 5 and -1 are raised, and 6 is the
  // border that must not move.
  const LivesCase cases[] = {{9, 9}, {-1, 6}, {5, 6}, {6, 6}};
  for (const LivesCase& c : cases) {
    PlayingGame f;
    f.game.Lives = c.before;
    f.game.LivesText = std::to_string(c.before);
    f.machine.Type({'y'});
    ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));
    EXPECT_EQ(f.game.Lives, c.after) << "from " << c.before;
    EXPECT_EQ(f.game.LivesText, std::to_string(c.after));
    EXPECT_EQ(HudNumberMismatches(f.surface, kLivesNumber, 95, 335, FontSmall, 5,
                                  std::to_string(c.after), LivesLabel()),
              0);
  }
}

struct MeanieCase {
  int16_t gameType, before, after;
};

TEST(PlayAgainMenu, ANewGameHasTheMeaniesOfItsGameType) {
  // The game type alone decides: type 3 gets two meanies, types 1 and 2 get one. The rows that
  // start with a different count show that the old number is not kept.
  const MeanieCase cases[] = {{2, 2, 1}, {3, 2, 2}, {3, 1, 2}, {1, 1, 1}};
  for (const MeanieCase& c : cases) {
    PlayingGame f;
    f.game.GameType = c.gameType;
    f.game.MeanieCount = c.before;
    f.machine.Type({'y'});
    ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));
    EXPECT_EQ(f.game.MeanieCount, c.after) << "game type " << c.gameType;
  }
}

TEST(PlayAgainMenu, EscInABonusRoundThenYStartsLevel1) {
  PlayingGame f;
  Game& g = f.game;
  g.BonusRound = true;
  g.Level = 6;
  g.LevelText = "6";
  g.SignInSpeed = 7;
  g.SpeedSetting = 3;
  g.LevelStartScore = 9000;
  g.Score = 9500;
  g.Coverage = 20;
  for (Meanie& m : g.Meanies) m.HistoryCount = 5;
  // A copy taken before the menu runs; a reference would compare the meanie with itself.
  const Meanie meanie = g.Meanies[0];
  f.machine.Type({'y'});

  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(g); }));

  EXPECT_FALSE(g.BonusRound);
  EXPECT_FALSE(LevelComplete(g)) << "no bonus round to end";
  EXPECT_EQ(g.Level, 1);
  EXPECT_EQ(g.LevelText, "1");
  EXPECT_EQ(g.SpeedSetting, 7);
  EXPECT_DOUBLE_EQ(g.LevelStartScore, 0);
  EXPECT_DOUBLE_EQ(g.Score, 9500) << "the first capture sets it afresh";
  EXPECT_EQ(g.Meanies[0].HistoryCount, 0);
  EXPECT_EQ(g.Meanies[1].HistoryCount, 0);
  EXPECT_EQ(g.Meanies[0].X1, meanie.X1) << "the meanies stay where they are";
  EXPECT_EQ(g.Meanies[0].DX1, meanie.DX1);
  // The red area spans columns 40 to 600 and rows 30 to 321, that is 561 by 292 pixels. The count
  // allows no other colour there, so nothing of the broken-off round may be left on it.
  EXPECT_EQ(f.CountColour({40, 30, 600, 321}, Red), 561 * 292);
  EXPECT_DOUBLE_EQ(TextShare(f.surface, 200, 335, FontSmall, Horizontal, 5, "1", White), 1.0)
      << "the whole HUD";
}

TEST(PlayAgainMenu, FallingToneThenRumble) {
  PlayingGame f;
  f.game.SoundOff = false;
  f.game.DelayUnit = 2;
  f.machine.Type({'y'});
  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));

  std::vector<int> expected;
  // Four runs of six tones, then the 26 of the rumble: 50 entries in all.
  for (int run = 0; run < 4; ++run) expected.insert(expected.end(), {380, 320, 260, 200, 140, 80});
  const std::vector<int> rumble = Rumble();
  expected.insert(expected.end(), rumble.begin(), rumble.end());
  const std::vector<int> heard = f.ToneHz();
  // The log is cut to the expected length below, so it must be at least that long. Later tones are
  // not compared, as the new game's field rumbles too.
  ASSERT_GE(heard.size(), expected.size());
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + static_cast<long>(expected.size())),
            expected);
  const ToneRecord& first = f.machine.Tones().front();
  // The first tone lasts 40 delay units, with 2 ms to the unit here: 80 ms.
  EXPECT_EQ(first.endMs - first.startMs, 40 * 2);
}

TEST(PlayAgainMenu, SoundOffSilencesTheFallingToneButNotTheRumble) {
  PlayingGame f;
  f.machine.Type({'y'});
  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));
  const std::vector<int> heard = f.ToneHz();
  const std::vector<int> rumble = Rumble();
  ASSERT_GE(heard.size(), rumble.size());
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + static_cast<long>(rumble.size())),
            rumble);
  EXPECT_LE(f.HighestTone(), 120);
}

TEST(PlayAgainMenu, SShowsTheScoresAndComesBackWithoutTheFallingTone) {
  PlayingGame f;
  f.game.SoundOff = false;
  f.machine.Type({'s', ' ', 'y'});  // the space leaves the score screen

  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(f.game); }));

  EXPECT_EQ(f.game.LastKey, 'Y');
  // A falling tone starts four runs at 380 Hz, so a count of four means it played once, although
  // the menu was shown again after the scores.
  EXPECT_EQ(f.CountTone(380), 4) << "one falling tone";
  EXPECT_GE(CountRuns(f.ToneHz(), Rumble()), 3) << "the panel twice, then the field";
  EXPECT_TRUE(f.surface.GraphicsShown());
}

TEST(PlayAgainMenu, RChangesTheOptionsThenStartsANewGame) {
  PlayingGame f;
  Game& g = f.game;
  g.PlayerName = "ZOE";
  g.GameType = 3;
  g.MeanieCount = 2;
  g.Level = 9;
  g.SoundOff = false;
  f.machine.Type({'r'});
  f.machine.TypeText("4\r");  // speed
  f.machine.TypeText("n\r");  // sound
  // No y follows: once these three answers are in, R starts the new game itself, without another
  // choice in the menu.
  f.machine.TypeText("1\r");  // game type

  ASSERT_TRUE(f.Run([&] { PlayAgainMenu(g); }));

  EXPECT_EQ(g.PlayerName, "ZOE");
  EXPECT_EQ(g.SpeedSetting, 4);
  EXPECT_TRUE(g.SoundOff);
  EXPECT_EQ(g.GameType, 1);
  EXPECT_EQ(g.MeanieCount, 1) << "the new game's set-up, not the form, decides";
  EXPECT_EQ(g.Level, 1);
  EXPECT_TRUE(f.surface.GraphicsShown());
  EXPECT_EQ(f.machine.PendingKeys(), 0u);
}

// The rows of the saved score file whose name is this one.
int RowsNamed(const std::string& name) {
  std::ifstream file("zorbik.scr", std::ios::binary);
  std::string line;
  int rows = 0;
  for (int i = 0; std::getline(file, line); ++i) {
    // Binary mode can leave a carriage return at the end of a line, which would spoil the
    // comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i % 3 == 0 && line == name) ++rows;
  }
  return rows;
}

TEST(PlayAgainMenu, NSavesTheRunsBestScoreOnce) {
  for (const bool lookFirst : {false, true}) {
    PlayingGame f;
    Game& g = f.game;
    g.PlayerName = "ZOE";
    g.HighScore = 4560;
    g.Score = 1200;
    g.Level = 7;
    // Each s opens the score screen and each space leaves it. Looking must not add a further row,
    // hence the count of 1 in both rounds of the loop.
    if (lookFirst) f.machine.Type({'s', ' ', 's', ' '});  // the scores, twice
    f.machine.Type({'n'});

    EXPECT_THROW(PlayAgainMenu(g), ProgramExit);

    EXPECT_EQ(RowsNamed("ZOE"), 1) << (lookFirst ? "after looking twice" : "straight away");
    ASSERT_EQ(g.HighScoreTable[0].Name, "ZOE");
    EXPECT_DOUBLE_EQ(g.HighScoreTable[0].Score, 4560) << "the best score, not the last";
    EXPECT_EQ(g.HighScoreTable[0].Level, 7);
  }
}

}  // namespace
}  // namespace zorbik
