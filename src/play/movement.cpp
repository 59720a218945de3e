// The marker, its moves and the trail it cuts into the red area.
#include "play/movement.h"

#include <algorithm>

#include "levels/levels.h"
#include "pc/palette.h"
#include "play/bonus.h"
#include "play/capture.h"
#include "play/meanies.h"
#include "play/playfield.h"

namespace zorbik {

namespace {

constexpr int16_t kStartX = 320, kStartY = 327;

// The turn list keeps point i (counted from 1) at TurnList[i - 1]. Whoever clears TurnCount may
// leave the vector as it was, so every append first cuts it back to TurnCount points.
void AppendTurnPoint(Game& g, int16_t x, int16_t y) {
  g.TurnList.resize(static_cast<std::size_t>(std::max<int16_t>(g.TurnCount, 0)));
  g.TurnList.push_back({x, y});
  g.TurnCount = static_cast<int16_t>(g.TurnList.size());
}

void DrawMarker(Game& g) {
  g.surface.DrawLine(g.PlayerX, g.PlayerY, g.PrevX, g.PrevY);
}

}  // namespace

void ClearTrailState(Game& g) {
  g.Zapped = false;
  g.TrailSteps = 0;
  g.TurnCount = 0;
  g.TurnList.clear();
  g.HitX = 0;
  g.HitY = 0;
  g.SampleCount = 0;
  g.NextSampleStep = 1;
}

void ResetPlayer(Game& g) {
  Surface& s = g.surface;
  g.PlayerX = kStartX;
  g.PlayerY = kStartY;
  g.PrevX = static_cast<int16_t>(g.PlayerX - 4);
  g.PrevY = g.PlayerY;
  s.SetPen(Solid, 0, 3);
  s.SetDrawMode(Xor);
  s.SetColour(White);
  DrawMarker(g);
  ClearTrailState(g);
  g.StepX = 0;
  g.StepY = 0;
}

void SetMove(Game& g, Direction direction) {
  switch (direction) {
    case Direction::Up:
      g.StepX = 0, g.StepY = -3, g.TargetX = 0, g.TargetY = 21;
      break;
    case Direction::Down:
      g.StepX = 0, g.StepY = 3, g.TargetX = 0, g.TargetY = 333;
      break;
    case Direction::Right:
      g.StepX = 4, g.StepY = 0, g.TargetX = 616, g.TargetY = 0;
      break;
    case Direction::Left:
      g.StepX = -4, g.StepY = 0, g.TargetX = 24, g.TargetY = 0;
      break;
  }
}

void Steer(Game& g, Direction direction) {
  if (g.AheadColour == Red) {
    const bool opposite = (direction == Direction::Up && g.StepY == 3) ||
                          (direction == Direction::Down && g.StepY == -3) ||
                          (direction == Direction::Right && g.StepX == -4) ||
                          (direction == Direction::Left && g.StepX == 4);
    if (opposite) g.Zapped = true;  // backing up on the red area is fatal
    const bool vertical = direction == Direction::Up || direction == Direction::Down;
    const bool perpendicular = vertical ? g.StepX != 0 : g.StepY != 0;
    if (perpendicular && g.TrailSteps > 1) {
      // No samples at the corner and the four steps after it.
      g.NextSampleStep = static_cast<int16_t>(g.NextSampleStep + 5);
      RecordTurn(g);
    }
  }
  SetMove(g, direction);
  MovePlayer(g);
}

void MovePlayer(Game& g) {
  Surface& s = g.surface;
  for (;;) {
    // The clock of the move: the meanies (or the bonus lines) take their step first.
    if (!g.BonusRound) {
      if (LevelComplete(g)) {
        CompleteLevel(g);
        return;
      }
      StepMeanies(g);
    } else {
      StepBonusRound(g);
      if (LevelComplete(g)) {
        CompleteLevel(g);
        return;
      }
    }
    if (g.Zapped) {
      LoseLife(g);
      return;
    }
    if (g.PlayerX == g.TargetX || g.PlayerY == g.TargetY) return;  // the lane on the frame

    s.SetPen(Solid, 0, 3);
    g.AheadColour = ColourProbe(g, g.PlayerX + g.StepX, g.PlayerY + g.StepY);
    // The meanie step left the write mode at Xor, so drawing the marker again takes it away.
    s.SetColour(White);
    DrawMarker(g);
    g.PrevX = g.PlayerX;
    g.PrevY = g.PlayerY;
    g.PlayerX = static_cast<int16_t>(g.PlayerX + g.StepX);
    g.PlayerY = static_cast<int16_t>(g.PlayerY + g.StepY);
    DrawMarker(g);

    // Only ground that is Red two steps on is cut: the last two steps before a head-on Blue edge
    // stay unlaid, and the capture's Blue line covers them.
    if (g.AheadColour == Red &&
        ColourProbe(g, g.PlayerX + 2 * g.StepX, g.PlayerY + 2 * g.StepY) == Red) {
      g.TrailSteps = static_cast<int16_t>(g.TrailSteps + 1);
      if (g.TrailSteps == 1) RecordTrailStart(g);
      s.SetColour(LightCyan);
      DrawMarker(g);
    }

    if (g.AheadColour == Blue && g.TrailSteps > 1) {
      CaptureRegion(g);
      s.SetDrawMode(Xor);
      s.SetColour(White);
      DrawMarker(g);
    }

    if (g.DemoMode) return;  // the demonstration moves one step at a time
    if (g.console.KeyWaiting()) return;
  }
}

void RecordTrailStart(Game& g) {
  AppendTurnPoint(g, g.PrevX, g.PrevY);
  g.FirstStepEnd = {g.PlayerX, g.PlayerY};
}

void RecordTurn(Game& g) {
  AppendTurnPoint(g, g.PlayerX, g.PlayerY);
}

void FinishTrail(Game& g, int colour) {
  Surface& s = g.surface;
  AppendTurnPoint(g, g.PlayerX, g.PlayerY);
  s.SetDrawMode(Copy);
  s.SetColour(colour);
  s.SetPen(Solid, 0, 3);
  for (std::size_t i = 1; i < g.TurnList.size(); ++i) {
    const TrailPoint& from = g.TurnList[i - 1];
    const TrailPoint& to = g.TurnList[i];
    s.DrawLine(from.x, from.y, to.x, to.y);
  }
}

}  // namespace zorbik
