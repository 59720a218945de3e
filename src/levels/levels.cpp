// Level progression. For now only the completion test is whole: finishing a level just deals a
// fresh field, and a lost life just takes the trail away and starts the marker again.
#include "levels/levels.h"

#include "platform/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {

namespace {

// The share of the field, in percent, that must be passed to finish a level.
double Threshold(int level) {
  switch (level) {
    case 1:
      return 65;
    case 2:
      return 60;
    case 3:
      return 55;
    default:
      return 50;
  }
}

constexpr double kBonusRoundThreshold = 60;

}  // namespace

bool LevelComplete(const Game& g) {
  if (g.BonusRound) return g.Coverage > kBonusRoundThreshold || g.BonusCountdown <= 0;
  return g.Coverage > Threshold(g.Level);
}

void CompleteLevel(Game& g) {
  if (g.Score > g.HighScore) g.HighScore = g.Score;
  g.ScoreText = FormatReal(g.Score, 5);
  g.HighScoreText = FormatReal(g.HighScore, 5);
  DrawPlayfield(g);
  if (g.BonusRound) {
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

void LoseLife(Game& g) {
  Surface& s = g.surface;
  RecordTurn(g);
  EraseMeanies(g);
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
  // The trail's first step was laid in Xor over the frame's edge: lay it again to undo it, then
  // paint the rest of the trail back into the red area.
  if (g.TurnCount >= 2) {
    TrailPoint& start = g.TurnList[0];
    const TrailPoint& next = g.TurnList[1];
    const TrailPoint old = start;
    if (start.y > next.y) start.y = static_cast<int16_t>(start.y - 3);
    if (start.y < next.y) start.y = static_cast<int16_t>(start.y + 3);
    if (start.x > next.x) start.x = static_cast<int16_t>(start.x - 4);
    if (start.x < next.x) start.x = static_cast<int16_t>(start.x + 4);
    s.SetPen(Solid, 0, 3);
    s.SetColour(LightCyan);
    s.DrawLine(old.x, old.y, start.x, start.y);
    FinishTrail(g, Red);
  }
  ResetPlayer(g);
}

void PlayAgainMenu(Game&) {}

}  // namespace zorbik
