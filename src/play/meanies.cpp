// The meanies: two line segments whose ends bounce independently, each leaving a fan of up to
// fifteen Xor copies behind it.
#include "play/meanies.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pc/palette.h"
#include "play/bonus.h"
#include "play/collision.h"

namespace zorbik {

namespace {

constexpr int kMeanieThickness = 2;
constexpr int kCopies = 15;

// Bounce box: an end point at or beyond these turns back.
constexpr int kLowX = 16, kHighX = 630, kLowY = 20, kHighY = 340;
// Ends further apart than this get pulled together.
constexpr int kSpanX = 200, kSpanY = 100;

struct StartPosition {
  int16_t x1, y1, x2, y2;
};
// Where each meanie starts a game or a level.
constexpr StartPosition kStarts[2] = {{380, 100, 480, 150}, {180, 200, 280, 200}};

int16_t AwayFromLowWall(Game& g) {
  return static_cast<int16_t>(g.Random(14) + 3);
}
int16_t AwayFromHighWall(Game& g) {
  return static_cast<int16_t>(g.Random(14) - 16);
}
int16_t PullBack(Game& g) {
  return static_cast<int16_t>(g.Random(6) - 9);
}

void Bounce(Game& g, Meanie& m) {
  if (m.X2 >= kHighX) m.DX2 = AwayFromHighWall(g);
  if (m.X2 <= kLowX) m.DX2 = AwayFromLowWall(g);
  if (m.X1 <= kLowX) m.DX1 = AwayFromLowWall(g);
  if (m.X1 >= kHighX) m.DX1 = AwayFromHighWall(g);
  if (m.Y1 >= kHighY) m.DY1 = AwayFromHighWall(g);
  if (m.Y1 <= kLowY) m.DY1 = AwayFromLowWall(g);
  if (m.Y2 <= kLowY) m.DY2 = AwayFromLowWall(g);
  if (m.Y2 >= kHighY) m.DY2 = AwayFromHighWall(g);
}

// A segment grown too wide or too tall: its lower-right end heads back, whatever a bounce just
// chose for it.
void LimitSpan(Game& g, Meanie& m) {
  if (std::abs(m.X1 - m.X2) > kSpanX) {
    if (m.X1 > m.X2) m.DX1 = PullBack(g);
    if (m.X2 > m.X1) m.DX2 = PullBack(g);
  }
  if (std::abs(m.Y1 - m.Y2) > kSpanY) {
    if (m.Y1 > m.Y2) m.DY1 = PullBack(g);
    if (m.Y2 > m.Y1) m.DY2 = PullBack(g);
  }
}

// Black would draw nothing and Magenta would turn Red into Blue: the hit test needs every copy
// to show on the red area as neither Red nor Blue.
int16_t PickColour(Game& g) {
  int colour = g.Random(16);
  if (colour == 5) colour = 8;
  if (colour == 0) colour = 1;
  if (colour == 12) colour = 13;
  return static_cast<int16_t>(colour);
}

void DrawCopy(Surface& s, const MeanieLine& line) {
  s.SetColour(line.Colour);
  s.DrawLine(line.X1, line.Y1, line.X2, line.Y2);
}

// The oldest copy of a full fan is drawn once more, which takes it off the surface.
void DropOldestCopy(Surface& s, Meanie& m) {
  if (m.HistoryCount < kCopies) return;
  const MeanieLine oldest = m.History[0];
  std::copy(m.History.begin() + 1, m.History.end(), m.History.begin());
  m.HistoryCount = kCopies - 1;
  DrawCopy(s, oldest);
}

int ActiveMeanies(const Game& g) {
  return g.MeanieCount >= 2 ? 2 : 1;
}

}  // namespace

void PlaceMeanies(Game& g) {
  for (int i = 0; i < 2; ++i) {
    Meanie& m = g.Meanies[static_cast<std::size_t>(i)];
    m.X1 = kStarts[i].x1;
    m.Y1 = kStarts[i].y1;
    m.X2 = kStarts[i].x2;
    m.Y2 = kStarts[i].y2;
    m.DX1 = static_cast<int16_t>(g.Random(16) + 1);
    m.DX2 = static_cast<int16_t>(g.Random(16) + 1);
    m.DY1 = static_cast<int16_t>(g.Random(16) + 1);
    m.DY2 = static_cast<int16_t>(g.Random(16) + 1);
  }
}

void StepMeanies(Game& g) {
  NoteCheckpoint(g);
  Surface& s = g.surface;
  g.random.Seed(SeedFromTime(g.console.ReadTime()));
  // The pause is an unsigned 16-bit count: a huge or negative product wraps, as it always did.
  const uint16_t pause = static_cast<uint16_t>(g.SpeedSetting * g.DelayUnit);
  const int active = ActiveMeanies(g);
  for (int i = 0; i < active; ++i) {
    Meanie& m = g.Meanies[static_cast<std::size_t>(i)];
    if (pause > 0) g.console.Wait(pause);
    s.SetPen(Solid, 0, kMeanieThickness);
    Bounce(g, m);
    LimitSpan(g, m);
    g.MeanieColour = PickColour(g);
    m.X1 = static_cast<int16_t>(m.X1 + m.DX1);
    m.Y1 = static_cast<int16_t>(m.Y1 + m.DY1);
    m.X2 = static_cast<int16_t>(m.X2 + m.DX2);
    m.Y2 = static_cast<int16_t>(m.Y2 + m.DY2);
    // A fan is never longer than fifteen; should one be, its oldest copy makes room first.
    if (m.HistoryCount >= kCopies) DropOldestCopy(s, m);
    const MeanieLine line{m.X1, m.Y1, m.X2, m.Y2, g.MeanieColour};
    m.History[static_cast<std::size_t>(m.HistoryCount)] = line;
    m.HistoryCount = static_cast<int16_t>(m.HistoryCount + 1);
    s.SetColour(g.MeanieColour);
    s.SetDrawMode(Xor);
    s.DrawLine(m.X1, m.Y1, m.X2, m.Y2);
    for (Meanie& each : g.Meanies) DropOldestCopy(s, each);
    RecordTrailSample(g);
  }
  if (!g.DemoMode) CheckTrailHits(g);
}

void EraseMeanies(Game& g) {
  // No meanie copy stands on a bonus round's field; its four lines go instead.
  if (g.BonusRound) {
    EraseBonusLines(g);
    return;
  }
  Surface& s = g.surface;
  s.SetPen(Solid, 0, kMeanieThickness);
  // Every copy went on in Xor, so only Xor takes it off again.
  s.SetDrawMode(Xor);
  const int active = ActiveMeanies(g);
  for (int i = 0; i < active; ++i) {
    const Meanie& m = g.Meanies[static_cast<std::size_t>(i)];
    const int held = std::clamp<int>(m.HistoryCount, 0, kCopies);
    for (int k = 0; k < held; ++k) DrawCopy(s, m.History[static_cast<std::size_t>(k)]);
  }
}

}  // namespace zorbik
