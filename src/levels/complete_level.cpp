// The end of a level or a bonus round: the congratulation panel, the awards, the way on to the
// next level, and a fresh playfield.
#include <cmath>
#include <string>

#include "levels/levels.h"
#include "levels/sound.h"
#include "pc/palette.h"
#include "play/bonus.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {

namespace {

constexpr int kLastLevel = 40;
constexpr int kBonusRoundAwardPerPoint = 50;
constexpr char kPressAnyKey[] = "Press any key";

// The HUD's counted texts hold two characters.
std::string CountedText(int value) {
  return std::to_string(value).substr(0, 2);
}

int NameLength(const Game& g) {
  return static_cast<int>(g.PlayerName.size());
}

void DrawCongrats(Game& g) {
  Surface& s = g.surface;
  s.SetFont(FontTriplex, Horizontal, 2);
  s.SetColour(Black);
  s.DrawText(280, 92, "CONGRATS");
  s.SetColour(Green);
  s.DrawText(277, 89, "CONGRATS");
}

// "Press any key" blinks until a key is waiting; the key is left for whoever reads next.
void BlinkUntilKey(Game& g, int x, int y, int colour) {
  do {
    ShadowText(g, x, y, colour, FontTriplex, 2, kPressAnyKey);
    Pause(g, 100);
    g.surface.SetColour(Red);
    g.surface.DrawText(x, y, kPressAnyKey);
  } while (!g.console.KeyWaiting());
}

// A level bonus, written down both sides of the panel.
void DrawLevelBonus(Game& g, const char* text) {
  Surface& s = g.surface;
  s.SetColour(Black);
  s.DrawText(123, 98, text);
  s.DrawText(522, 98, text);
  s.SetColour(Yellow);
  s.DrawText(120, 100, text);
  s.DrawText(520, 100, text);
}

void CompleteGame(Game& g) {
  ShadowText(g, 310 - 2 * NameLength(g), 130, Yellow, FontTriplex, 2, g.PlayerName,
             kPlayerNameCapacity);
  DrawCongrats(g);
  ShadowText(g, 180, 170, Green, FontTriplex, 2, "You have completed the game");
  if (!g.SoundOff) {
    for (int hz = 100; hz <= 640; hz += 60) Tone(g, hz, 60);
  }
  BlinkUntilKey(g, 260, 210, LightBlue);
  PlayAgainMenu(g, true);
  g.Coverage = 0;
  ResetPlayer(g);
}

void AwardLevel(Game& g) {
  ShadowText(g, 170, 150, Cyan, FontTriplex, 2, "You have completed level");
  ShadowText(g, 440, 150, Cyan, FontTriplex, 2, g.LevelText);
  g.surface.SetFont(FontTriplex, Vertical, 1);
  g.surface.SetColour(Black);
  // Levels 7 to 9 pay no bonus; the extra life still comes.
  if (g.Level < 7) {
    g.Score += 1000;
    DrawLevelBonus(g, "1000 BONUS");
  }
  if (g.Level > 9) {
    g.Score += 3000;
    DrawLevelBonus(g, "3000 BONUS");
  }
  ShadowText(g, 230, 210, Blue, FontTriplex, 2, "YOU GAINED A LIFE");
  ++g.Lives;
  g.LivesText = CountedText(g.Lives);
}

// The round's captures only counted Coverage; the award replaces whatever Score they left.
void AwardBonusRound(Game& g) {
  g.Score = g.Coverage * kBonusRoundAwardPerPoint;
  g.BonusAward = static_cast<int16_t>(std::lround(g.Score));
  g.Score += g.LevelStartScore;
  const std::string bonusText = std::to_string(g.BonusAward);
  ShadowText(g, 185, 145, Yellow, FontTriplex, 4, "YOUR BONUS:");
  ShadowText(g, 395, 145, Yellow, FontTriplex, 4, bonusText);
}

// Game type 2 brings in the second meanie after level 8, once.
void DoubleMeanies(Game& g) {
  if (g.MeanieCount == 1) {
    ShadowText(g, 309, 275, Red, FontTriplex, 4, "DOUBLE");
    ShadowText(g, 134, 280, Yellow, FontTriplex, 3, "GET READY TO           YOUR FUN");
    if (g.SpeedSetting > 3) --g.SpeedSetting;
  }
  g.MeanieCount = 2;
}

// A fresh playfield and HUD for what comes next.
void CloseLevel(Game& g) {
  if (g.Score > g.HighScore) g.HighScore = g.Score;
  g.ScoreText = FormatReal(g.Score, 5);
  g.HighScoreText = FormatReal(g.HighScore, 5);
  DrawPlayfield(g);
  if (g.BonusRound) {
    // The box the bonus round's countdown stands on.
    g.surface.SetFill(Solid, Black);
    g.surface.FillBar(290, 0, 330, 15);
  }
  g.Coverage = 0;
  g.LevelStartScore = g.Score;
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
  DrawHud(g);
  if (!g.BonusRound) {
    g.surface.SetColour(Black);
    g.surface.DrawText(562, 1, g.ScoreText);
    g.surface.SetColour(White);
    g.surface.DrawText(560, 0, g.ScoreText);
  }
  ResetPlayer(g);
}

}  // namespace

void CompleteLevel(Game& g) {
  // The demonstration only wants the screen prepared.
  if (g.DemoMode) {
    CloseLevel(g);
    return;
  }
  g.surface.SetDrawMode(Copy);
  if (!g.SoundOff) {
    for (int run = 0; run < 4; ++run) {
      for (int hz = 180; hz <= 360; hz += 60) Tone(g, hz, 40);
    }
  }
  PanelBackdrop(g);
  if (g.Level == kLastLevel) {
    CompleteGame(g);
    return;
  }
  if (!g.SoundOff) {
    for (int i = 0; i < 3; ++i) {
      Tone(g, 100, 100);
      Pause(g, 40);
      Tone(g, 300, 100);
    }
  }
  ShadowText(g, 310 - 3 * NameLength(g), 120, Yellow, FontTriplex, 2, g.PlayerName,
             kPlayerNameCapacity);
  DrawCongrats(g);
  g.LevelText = CountedText(g.Level);
  if (g.BonusRound) {
    AwardBonusRound(g);
  } else {
    AwardLevel(g);
  }

  if (g.Level % 2 == 0) {
    if (g.SpeedSetting > 0 && g.Level > 6) --g.SpeedSetting;
    if (!g.BonusRound) {
      SetUpBonusRound(g);
      g.BonusRound = true;
      ShadowText(g, 170, 180, Green, FontTriplex, 2, "Press any key for");
      ShadowText(g, 360, 180, LightGreen, FontTriplex, 2, "BONUS ROUND");
    } else {
      g.BonusRound = false;
    }
  }

  if (!g.BonusRound) {
    PlaceMeanies(g);
    ++g.Level;
    g.LevelText = CountedText(g.Level);
    ShadowText(g, 170, 180, Green, FontTriplex, 2, "Press any key to begin level");
    ShadowText(g, 470, 180, Green, FontTriplex, 2, g.LevelText);
  }
  if (g.Level > 8 && g.GameType == 2) DoubleMeanies(g);
  // The blinking words lie over the first words of the announcement.
  BlinkUntilKey(g, 170, 180, Green);
  CloseLevel(g);
}

}  // namespace zorbik
