// The end of a level: the completion test, the awards, the way on and the fresh field.
#include "levels/levels.h"

#include <gtest/gtest.h>

#include <vector>

#include "flow/flow.h"
#include "levels_support.h"

namespace zorbik {
namespace {

// The threshold falls by 5 a level from 65 and stops at 50: level 3 needs more than 55, and levels
// 4 and 40 both need more than 50.
struct ThresholdCase {
  int16_t level;
  double threshold;
};

TEST(LevelComplete, EndsALevelOnlyAboveItsThreshold) {
  const ThresholdCase cases[] = {{1, 65}, {2, 60}, {3, 55}, {4, 50}, {5, 50}, {39, 50}, {40, 50}};
  GameFixture f;
  f.game.BonusCountdown = 0;  // only a bonus round ends on its countdown
  for (const ThresholdCase& c : cases) {
    f.game.Level = c.level;
    // Reaching the threshold is not enough; coverage has to exceed it.
    f.game.Coverage = c.threshold;
    EXPECT_FALSE(LevelComplete(f.game)) << "level " << c.level << " at its threshold";
    f.game.Coverage = c.threshold + 1;
    EXPECT_TRUE(LevelComplete(f.game)) << "level " << c.level << " one point above";
  }
}

struct BonusEndCase {
  int16_t level;
  double coverage;
  int16_t countdown;
  bool over;
};

TEST(LevelComplete, EndsABonusRoundAbove60OrWhenTheCountdownRunsOut) {
  // The -7 case shows that a countdown which has run past zero still ends the round. The last case
  // has 55 on level 4, enough for an ordinary level with its threshold of 50 but not for a bonus
  // round.
  const BonusEndCase cases[] = {
      {2, 60, 1, false},   {2, 61, 1, true},   {2, 0, 0, true},
      {2, 0, -7, true},    {1, 62, 900, true},  // the level's own threshold (65) does not apply
      {4, 55, 500, false},
  };
  GameFixture f;
  f.game.BonusRound = true;
  for (const BonusEndCase& c : cases) {
    f.game.Level = c.level;
    f.game.Coverage = c.coverage;
    f.game.BonusCountdown = c.countdown;
    EXPECT_EQ(LevelComplete(f.game), c.over)
        << "coverage " << c.coverage << ", countdown " << c.countdown;
  }
}

// What one completion pays and where it leads, looked at while "Press any key" blinks.
struct EndCase {
  const char* name;
  int16_t level;
  bool bonusRound;
  int16_t gameType, meanieCount, speed;
  // Ordinary cases sit one point above their level's threshold. In a bonus round this is what the
  // award is reckoned from, at 50 points for each point of coverage.
  double coverage;
  // Afterwards:
  int16_t nextLevel;
  bool nextBonusRound;
  double score;
  // Speed drops by one on leaving levels 8 and 10 for their bonus rounds, but not below 0.
  // Doubling the meanies also lowers it, from 5 to 4 after level 9 and from 5 to 3 after the bonus
  // round of level 8, while a speed of 3 stays as it is.
  int16_t lives, nextSpeed, nextMeanies;
  const char* levelBonus;  // written down both sides of the panel, or none
  // Meanies double in game type 2 when the next level is 9 or 10 and there is still one of them.
  // Level 8 itself leads to its bonus round first, so the doubling waits until that is over.
  bool doubled;
};

// The gap of 600 between the two scores tells the ways of paying apart. An ordinary level adds its
// bonus to Score, while a bonus round starts again from LevelStartScore: coverage 30 gives 1500 +
// 30 * 50 = 3000, and the 600 are dropped.
constexpr double kStartScore = 1500;  // LevelStartScore of every case
constexpr double kScore = 2100;       // Score of every case
constexpr int16_t kLives = 4;

// In these cases an ordinary level pays a life and, by its number, 1000 up to level 6, nothing
// from 7 to 9 and 3000 from 10 on. Levels 2, 6, 8 and 10 are followed by a bonus round under the
// same number; the level goes up only after that round.
const EndCase kEndCases[] = {
    {"Level1", 1, false, 1, 1, 5, 66, 2, false, kScore + 1000, kLives + 1, 5, 1, "1000 BONUS",
     false},
    {"Level2", 2, false, 1, 1, 5, 61, 2, true, kScore + 1000, kLives + 1, 5, 1, "1000 BONUS",
     false},
    {"Level6", 6, false, 1, 1, 5, 51, 6, true, kScore + 1000, kLives + 1, 5, 1, "1000 BONUS",
     false},
    {"Level7", 7, false, 1, 1, 5, 51, 8, false, kScore, kLives + 1, 5, 1, nullptr, false},
    {"Level8", 8, false, 1, 1, 5, 51, 8, true, kScore, kLives + 1, 4, 1, nullptr, false},
    {"Level8Speed0", 8, false, 1, 1, 0, 51, 8, true, kScore, kLives + 1, 0, 1, nullptr, false},
    {"Level9", 9, false, 1, 1, 5, 51, 10, false, kScore, kLives + 1, 5, 1, nullptr, false},
    {"Level10", 10, false, 1, 1, 5, 51, 10, true, kScore + 3000, kLives + 1, 4, 1, "3000 BONUS",
     false},
    {"Level23", 23, false, 1, 1, 5, 51, 24, false, kScore + 3000, kLives + 1, 5, 1, "3000 BONUS",
     false},
    {"DoublingLowersSpeed", 9, false, 2, 1, 5, 51, 10, false, kScore, kLives + 1, 4, 2, nullptr,
     true},
    {"DoublingKeepsSpeed3", 9, false, 2, 1, 3, 51, 10, false, kScore, kLives + 1, 3, 2, nullptr,
     true},
    {"DoubledAlready", 11, false, 2, 2, 5, 51, 12, false, kScore + 3000, kLives + 1, 5, 2,
     "3000 BONUS", false},
    {"NoDoublingAtLevel8", 8, false, 2, 1, 5, 51, 8, true, kScore, kLives + 1, 4, 1, nullptr,
     false},
    {"BonusRoundOf4", 4, true, 1, 1, 5, 30, 5, false, kStartScore + 1500, kLives, 5, 1, nullptr,
     false},
    {"EmptyBonusRound", 2, true, 1, 1, 5, 0, 3, false, kStartScore, kLives, 5, 1, nullptr, false},
    {"BonusRoundOf8Doubles", 8, true, 2, 1, 5, 20, 9, false, kStartScore + 1000, kLives, 3, 2,
     nullptr, true},
};

class CompleteLevelCase : public ::testing::TestWithParam<EndCase> {};

TEST_P(CompleteLevelCase, PaysAndAnnouncesWhatFollows) {
  const EndCase& c = GetParam();
  PlayingGame f;
  Game& g = f.game;
  g.Level = c.level;
  // The texts are set along with the numbers because they are checked too, even where the number
  // stays the same, as the level does after level 2.
  g.LevelText = std::to_string(c.level);
  g.BonusRound = c.bonusRound;
  g.GameType = c.gameType;
  g.MeanieCount = c.meanieCount;
  g.SpeedSetting = c.speed;
  g.Coverage = c.coverage;
  g.Score = kScore;
  g.LevelStartScore = kStartScore;
  g.Lives = kLives;
  g.LivesText = std::to_string(kLives);
  f.StopAfter(5000);  // no key comes: the run ends while "Press any key" blinks

  // False means the script ended inside the call, so the panel is still on the surface for the
  // checks below.
  ASSERT_FALSE(f.Run([&] { CompleteLevel(g); }));

  EXPECT_EQ(g.Level, c.nextLevel);
  EXPECT_EQ(g.LevelText, std::to_string(c.nextLevel));
  EXPECT_EQ(g.BonusRound, c.nextBonusRound);
  EXPECT_DOUBLE_EQ(g.Score, c.score);
  EXPECT_EQ(g.Lives, c.lives);
  EXPECT_EQ(g.LivesText, std::to_string(c.lives));
  EXPECT_EQ(g.SpeedSetting, c.nextSpeed);
  EXPECT_EQ(g.MeanieCount, c.nextMeanies);

  const Surface& s = f.surface;
  EXPECT_DOUBLE_EQ(TextShare(s, 277, 89, FontTriplex, Horizontal, 2, "CONGRATS", Green), 1.0);
  if (c.levelBonus != nullptr) {
    EXPECT_DOUBLE_EQ(TextShare(s, 120, 100, FontTriplex, Vertical, 1, c.levelBonus, Yellow), 1.0);
    EXPECT_DOUBLE_EQ(TextShare(s, 520, 100, FontTriplex, Vertical, 1, c.levelBonus, Yellow), 1.0);
  } else {
    // The box covers the place of the left-hand bonus text, so Yellow there would mean a bonus was
    // written.
    EXPECT_EQ(f.CountColour({100, 85, 170, 245}, Yellow), 0) << "a level bonus is written";
  }
  if (c.bonusRound) {
    // The panel shows the points of the round alone: 3000 - 1500 is written as "1500", and an
    // empty round as "0".
    const std::string award = std::to_string(static_cast<int>(c.score - kStartScore));
    EXPECT_EQ(g.BonusAward, static_cast<int16_t>(c.score - kStartScore));
    EXPECT_DOUBLE_EQ(TextShare(s, 395, 145, FontTriplex, Horizontal, 4, award, Yellow), 1.0);
    EXPECT_EQ(f.CountColour({111, 81, 554, 239}, Blue), 0) << "a life is announced";
  } else {
    EXPECT_DOUBLE_EQ(TextShare(s, 230, 210, FontTriplex, Horizontal, 2, "YOU GAINED A LIFE", Blue),
                     1.0);
    // This is the number of the level just finished; the one to come is checked at (470, 180).
    EXPECT_DOUBLE_EQ(
        TextShare(s, 440, 150, FontTriplex, Horizontal, 2, std::to_string(c.level), Cyan), 1.0);
  }
  if (c.nextBonusRound) {
    EXPECT_DOUBLE_EQ(TextShare(s, 360, 180, FontTriplex, Horizontal, 2, "BONUS ROUND", LightGreen),
                     1.0);
  } else {
    EXPECT_DOUBLE_EQ(
        TextShare(s, 470, 180, FontTriplex, Horizontal, 2, std::to_string(c.nextLevel), Green),
        1.0);
  }
  if (c.doubled) {
    // Slightly less than the whole text is accepted here, unlike the other texts, which must show
    // all their pixels.
    EXPECT_GT(TextShare(s, 309, 275, FontTriplex, Horizontal, 4, "DOUBLE", Red), 0.95);
  } else {
    EXPECT_EQ(f.CountColour({0, 251, 639, 349}, Red), 0) << "\"DOUBLE\" is written";
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, CompleteLevelCase, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompleteLevel, ClosesOnAFreshFieldAndLeavesTheKeyWaiting) {
  PlayingGame f;
  Game& g = f.game;
  g.Level = 3;
  // 60 is above level 3's threshold of 55. The level pays 1000, so 3600 becomes 4600, which also
  // passes the high score of 3200.
  g.Coverage = 60;
  g.LevelStartScore = 3000;
  g.Score = 3600;
  g.HighScore = 3200;
  g.Lives = 4;
  // A count other than zero, so that the reset checked below can be seen.
  for (Meanie& m : g.Meanies) m.HistoryCount = 7;
  f.machine.Type({'x'});

  ASSERT_TRUE(f.Run([&] { CompleteLevel(g); }));

  EXPECT_EQ(g.Level, 4);
  EXPECT_DOUBLE_EQ(g.Score, 4600);
  EXPECT_DOUBLE_EQ(g.HighScore, 4600);
  EXPECT_EQ(g.ScoreText, "4600");
  EXPECT_EQ(g.HighScoreText, "4600");
  EXPECT_DOUBLE_EQ(g.Coverage, 0);
  // The start score moves up to the new total, since a later bonus round is paid from it.
  EXPECT_DOUBLE_EQ(g.LevelStartScore, 4600);
  EXPECT_EQ(g.Meanies[0].HistoryCount, 0);
  EXPECT_EQ(g.Meanies[1].HistoryCount, 0);
  EXPECT_EQ(g.PlayerX, 320);
  EXPECT_EQ(g.PlayerY, 327);
  EXPECT_EQ(f.Pixel(318, 327), Yellow) << "the marker at the start";
  // The whole red area, 561 by 292 pixels, is Red again, with no trail or meanie on it.
  EXPECT_EQ(f.CountColour({40, 30, 600, 321}, Red), 561 * 292);

  const Surface& s = f.surface;
  EXPECT_DOUBLE_EQ(TextShare(s, 560, 0, FontTriplex, Horizontal, 1, "4600", White), 1.0);
  EXPECT_DOUBLE_EQ(TextShare(s, 370, 0, FontTriplex, Horizontal, 1, "4600", White), 1.0);
  EXPECT_DOUBLE_EQ(TextShare(s, 95, 335, FontSmall, Horizontal, 5, "5", White), 1.0);
  EXPECT_DOUBLE_EQ(TextShare(s, 200, 335, FontSmall, Horizontal, 5, "4", White), 1.0);

  // The key ends the blinking without being taken from the queue, so the main loop can read it as
  // its next command.
  ASSERT_EQ(f.machine.PendingKeys(), 1u);
  EXPECT_EQ(f.console.ReadKeyCode(), 'x');
}

TEST(CompleteLevel, ABonusRoundOpensWithTheCountdownBoxAndAShortHud) {
  PlayingGame f;
  Game& g = f.game;
  g.Level = 2;
  g.Coverage = 61;
  f.machine.Type({'x'});

  ASSERT_TRUE(f.Run([&] { CompleteLevel(g); }));

  EXPECT_TRUE(g.BonusRound);
  EXPECT_EQ(g.Level, 2);
  // The box is 41 pixels wide and 16 high, both ends counted. The Blue pixel at x 289 shows that
  // it starts no further left.
  EXPECT_EQ(f.CountColour({290, 0, 330, 15}, Black), 41 * 16);
  EXPECT_EQ(f.Pixel(289, 8), Blue);
  EXPECT_EQ(f.CountColour({540, 0, 639, 20}, White), 0) << "no score in a bonus round";
  EXPECT_EQ(f.CountColour({40, 330, 230, 349}, White), 0) << "no lives or level either";
}

// The key that ends "Press any key" is the main loop's next command: a down key there moves the
// marker on the new field, whether it is a letter or a cursor key with its two codes.
TEST(CompleteLevel, ADirectionKeyAtPressAnyKeyStartsTheNextMove) {
  for (const bool cursorKey : {false, true}) {
    PlayingGame f;
    Game& g = f.game;
    g.Level = 1;
    g.Coverage = 66;  // as a capture has just left it
    // The key is timed to arrive during the blinking. Queued from the start, it could be read by
    // Steer before the level ends.
    const int64_t blinking = f.machine.NowMs() + 3000;
    if (cursorKey) {
      f.machine.ScanAt(blinking, 80);
    } else {
      f.machine.KeyAt(blinking, 'P');
    }
    f.StopAfter(8000);

    // Steer finds the coverage above 65 and completes the level; MainLoop then picks up the
    // waiting key. The loop runs on until the time budget ends it, which is why Run gives false.
    EXPECT_FALSE(f.Run([&] {
      Steer(g, Direction::Left);
      MainLoop(g);
    }));

    EXPECT_EQ(g.Level, 2);
    // The column is still that of the start point, so the leftward move from before the level's
    // end does not go on in the new field.
    EXPECT_EQ(g.PlayerX, 320);
    EXPECT_EQ(g.PlayerY, 333) << (cursorKey ? "cursor key" : "letter") << ": the marker went down";
  }
}

TEST(CompleteLevel, SoundsTheFanfareTheRumbleAndTheLevelEndSignal) {
  PlayingGame f;
  Game& g = f.game;
  g.SoundOff = false;
  g.DelayUnit = 2;
  g.Coverage = 66;
  f.machine.Type({'x'});

  ASSERT_TRUE(f.Run([&] { CompleteLevel(g); }));

  // The order is four rising runs of the fanfare, 26 rumble tones falling from 120 to 20 Hz in
  // steps of 4, then three pairs of the signal: 16 + 26 + 6 = 48 tones.
  std::vector<int> expected;
  for (int run = 0; run < 4; ++run) expected.insert(expected.end(), {180, 240, 300, 360});
  for (int n = 30; n >= 5; --n) expected.push_back(4 * n);
  for (int run = 0; run < 3; ++run) expected.insert(expected.end(), {100, 300});
  const std::vector<int> heard = f.ToneHz();
  // The length is asserted first because the comparison builds a range of that many tones. Only
  // the beginning is compared, as the rumble of the new field follows.
  ASSERT_GE(heard.size(), expected.size());
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + static_cast<long>(expected.size())),
            expected);
  const ToneRecord& first = f.machine.Tones().front();
  EXPECT_EQ(first.endMs - first.startMs, 40 * 2) << "40 units of 2 ms";
}

TEST(CompleteLevel, WithSoundOffOnlyTheRumblesSound) {
  PlayingGame f;
  Game& g = f.game;
  g.Coverage = 66;
  f.machine.Type({'x'});

  ASSERT_TRUE(f.Run([&] { CompleteLevel(g); }));

  // PlayingGame turns the sound off. A rumble starts at 120 Hz and falls, while the fanfare starts
  // at 180, so 120 as the highest tone rules the fanfare out. Each rumble sounds 120 once, which
  // makes that count the number of rumbles.
  EXPECT_LE(f.HighestTone(), 120);
  EXPECT_EQ(f.CountTone(120), 2) << "the panel's rise and the field's";
}

TEST(CompleteLevel, InTheDemonstrationOnlyPreparesTheField) {
  PlayingGame f;
  Game& g = f.game;
  g.DemoMode = true;
  g.SoundOff = false;
  g.Level = 3;
  g.Coverage = 70;
  g.Score = 2000;
  g.LevelStartScore = 1500;
  g.Lives = 4;

  // No key has been typed, so a wait for one would end the script and Run would give false.
  ASSERT_TRUE(f.Run([&] { CompleteLevel(g); })) << "no key is waited for";

  EXPECT_EQ(g.Level, 3);
  EXPECT_EQ(g.Lives, 4);
  EXPECT_DOUBLE_EQ(g.Score, 2000);
  EXPECT_DOUBLE_EQ(g.Coverage, 0);
  // Even without an award, the start score is brought up to the current score for the next level.
  EXPECT_DOUBLE_EQ(g.LevelStartScore, 2000);
  EXPECT_LE(f.HighestTone(), 120) << "no fanfare";
  EXPECT_EQ(f.CountTone(120), 1) << "only the field rises";
  EXPECT_EQ(f.CountColour({40, 30, 600, 321}, Red), 561 * 292);
}

TEST(CompleteLevel, Level40EndsTheGameWithoutBonusOrLife) {
  PlayingGame f;
  Game& g = f.game;
  g.Level = 40;
  g.LevelText = "40";
  g.Coverage = 51;
  g.Score = 5000;
  g.Lives = 7;
  // With no key typed, the run stops on the closing panel, before the play-again menu can replace
  // it.
  f.StopAfter(5000);

  ASSERT_FALSE(f.Run([&] { CompleteLevel(g); }));

  EXPECT_EQ(g.Level, 40);
  EXPECT_EQ(g.Lives, 7);
  EXPECT_DOUBLE_EQ(g.Score, 5000);
  const Surface& s = f.surface;
  EXPECT_DOUBLE_EQ(TextShare(s, 277, 89, FontTriplex, Horizontal, 2, "CONGRATS", Green), 1.0);
  EXPECT_DOUBLE_EQ(
      TextShare(s, 180, 170, FontTriplex, Horizontal, 2, "You have completed the game", Green),
      1.0);
  EXPECT_EQ(f.CountColour({100, 85, 170, 245}, Yellow), 0);
  EXPECT_EQ(f.CountColour({111, 81, 554, 239}, Blue), 0) << "no life is announced";
}

TEST(CompleteLevel, Level40LeadsToThePlayAgainMenu) {
  PlayingGame f;
  Game& g = f.game;
  g.SoundOff = false;
  g.Level = 40;
  g.Coverage = 51;
  g.Score = 5000;
  g.Lives = 7;
  g.HighScore = 5000;
  f.machine.Type({'y'});  // ends the blinking, then chooses in the menu

  ASSERT_TRUE(f.Run([&] { CompleteLevel(g); }));

  // The menu starts again at level 1, but lives and score carry over from the finished game.
  EXPECT_EQ(g.Level, 1);
  EXPECT_EQ(g.Lives, 7);
  EXPECT_DOUBLE_EQ(g.Score, 5000);
  EXPECT_DOUBLE_EQ(g.Coverage, 0);
  EXPECT_EQ(g.PlayerY, 327);
  EXPECT_EQ(f.machine.PendingKeys(), 0u);
  std::vector<int> finale;
  // Ten tones from 100 to 640 Hz. They are searched for as one unbroken run, since other tones
  // sound before and after them.
  for (int hz = 100; hz <= 640; hz += 60) finale.push_back(hz);
  const std::vector<int> heard = f.ToneHz();
  EXPECT_NE(std::search(heard.begin(), heard.end(), finale.begin(), finale.end()), heard.end());
  // 380 Hz occurs in neither the fanfare, the rumble nor the finale, which goes from 340 to 400,
  // so this count belongs to the menu alone.
  EXPECT_EQ(f.CountTone(380), 4) << "the menu's falling tone";
}

}  // namespace
}  // namespace zorbik
