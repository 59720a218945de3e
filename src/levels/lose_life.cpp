// The player has been zapped: the burst, the trail taken away, one life less.
#include <cstdlib>
#include <string>

#include "levels/levels.h"
#include "levels/sound.h"
#include "pc/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "screens/hud.h"

namespace zorbik {

namespace {

constexpr int kBurstRectangles = 12;

// Twelve rectangles on the 4 by 3 grid the player moves on; drawn in Xor, a second pass takes
// them away again.
void DrawBurst(Game& g) {
  Surface& s = g.surface;
  for (int i = 1; i <= kBurstRectangles; ++i) {
    s.SetColour(Red);
    s.DrawRectangle(g.HitX - 4 * i, g.HitY - 3 * i, g.HitX + 4 * i, g.HitY + 3 * i);
  }
}

void ExplainInDemo(Game& g) {
  // The box puts back the pixels it covered when it closes, burst included.
  MessageBox(g, g.HitX - 100, g.HitY - 40, g.HitX + 110, g.HitY + 20, Blue);
  ShadowText(g, g.HitX - 90, g.HitY - 30, Yellow, FontBitmap, 1, "The meanies just got you.");
  ShadowText(g, g.HitX - 90, g.HitY - 20, Yellow, FontBitmap, 1, "You lost a life.");
  CloseMessageBox(g, "       Press Any Key", g.HitX - 90, g.HitY, g.HitX - 100, g.HitY - 40);
}

// The red area's outline, one pixel out: the frame's inner edge, always Blue in play.
constexpr int kFrameEdgeLeft = 39, kFrameEdgeTop = 29, kFrameEdgeRight = 601,
              kFrameEdgeBottom = 322;

// The open trail goes back into the red area. Its first step, which reaches onto the blue edge,
// was laid in Xor and is taken away the same way; the rest is painted over in Red.
void RemoveTrail(Game& g) {
  // Only the player's own position in the list: the trail never began.
  if (g.TurnCount < 2 || g.TurnList.size() < 2) return;
  Surface& s = g.surface;
  s.SetPen(Solid, 0, 3);
  s.SetColour(LightCyan);
  TrailPoint& start = g.TurnList[0];
  const TrailPoint& next = g.TurnList[1];
  const TrailPoint old = start;
  const TrailPoint end = g.FirstStepEnd;
  const bool oneStep = (end.x == start.x && std::abs(end.y - start.y) == 3) ||
                       (end.y == start.y && std::abs(end.x - start.x) == 4);
  if (next.x != start.x && next.y != start.y && oneStep) {
    // A turn right after the first step kept no corner: the second point lies off the step's
    // line, and moving towards it would take away a slanting line that was never laid.
    start = end;
  } else {
    if (start.y > next.y) start.y = static_cast<int16_t>(start.y - 3);
    if (start.y < next.y) start.y = static_cast<int16_t>(start.y + 3);
    if (start.x > next.x) start.x = static_cast<int16_t>(start.x - 4);
    if (start.x < next.x) start.x = static_cast<int16_t>(start.x + 4);
  }
  s.DrawLine(old.x, old.y, start.x, start.y);
  FinishTrail(g, Red);
  // A trail along the red area's edge (a turn right after the first step from the frame runs
  // there) reaches one pixel onto the frame with its width, both the steps laid in Xor and the
  // Red painted over them; the frame's edge goes back to Blue.
  s.SetPen(Solid, 0, 1);
  s.SetColour(Blue);
  s.DrawRectangle(kFrameEdgeLeft, kFrameEdgeTop, kFrameEdgeRight, kFrameEdgeBottom);
}

}  // namespace

void LoseLife(Game& g) {
  RecordTurn(g);
  if (!g.SoundOff) {
    for (int hz = 580; hz >= 100; hz -= 60) Tone(g, hz, 40);
  }
  // A reversal records no hit point: the burst goes off where the player stands.
  if (g.HitX == 0) {
    g.HitX = g.PlayerX;
    g.HitY = g.PlayerY;
  }
  // The movement loop leaves the surface in Xor; the burst relies on it to vanish again.
  g.surface.SetDrawMode(Xor);
  g.surface.SetPen(Solid, 1, 2);
  DrawBurst(g);
  Pause(g, 100);
  if (g.DemoMode) ExplainInDemo(g);
  DrawBurst(g);

  EraseMeanies(g);
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
  RemoveTrail(g);

  // A bonus round costs no life.
  if (!g.BonusRound) {
    --g.Lives;
    const std::string livesText = std::to_string(g.Lives).substr(0, 2);
    UpdateHudNumber(g, HudNumber::Lives, livesText);
    g.LivesText = livesText;
  }
  ResetPlayer(g);
  if (g.Lives < 0) {
    PlayAgainMenu(g);
    ResetPlayer(g);
  }
}

}  // namespace zorbik
