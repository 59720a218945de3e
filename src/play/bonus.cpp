// The bonus round: four short lines bounce through a fresh field while a countdown runs in the
// top frame. A line harms the player only when one of its ends lands exactly on a position the
// trail has recorded.
#include "play/bonus.h"

#include <cstdint>
#include <string>

#include "pc/palette.h"

namespace zorbik {

namespace {

constexpr int16_t kCountdownStart = 1000;
constexpr int kLineLength = 20;
constexpr int kLineThickness = 3;
constexpr int kCountdownX = 300, kCountdownY = 5;

// Bounce box: a line whose left end or height reaches these turns back.
constexpr int kLowX = 16, kHighX = 630, kLowY = 20, kHighY = 340;

// Where the four lines start, and how fast: every value is a multiple of the player's step, so
// the lines' ends stay on the grid the player moves on.
struct LineStart {
  int16_t x, y, dx, dy;
};
constexpr LineStart kLineStarts[4] = {
    {48, 90, 4, 3}, {492, 90, -4, -3}, {48, 192, 4, -6}, {492, 192, -8, 3}};

// Entries 1 to 276 of the sample table are used; entry 0 stays unused.
constexpr int kSampleCapacity =
    static_cast<int>(std::tuple_size_v<decltype(Game::TrailSamples)>) - 1;

void DrawBonusLine(Surface& s, const BonusLine& line) {
  s.DrawLine(line.X, line.Y, line.XRight, line.Y);
}

void DrawCountdown(Game& g, int colour) {
  g.CountdownText = std::to_string(g.BonusCountdown);
  g.surface.SetColour(colour);
  g.surface.DrawText(kCountdownX, kCountdownY, g.CountdownText);
}

// The round keeps only the player's own position, and keeps it as long as the table has room.
void RecordBonusSample(Game& g) {
  if (g.TrailSteps != g.NextSampleStep) return;
  if (g.SampleCount >= kSampleCapacity) return;
  g.NextSampleStep = static_cast<int16_t>(g.NextSampleStep + 1);
  g.SampleCount = static_cast<int16_t>(g.SampleCount + 1);
  g.TrailSamples[static_cast<std::size_t>(g.SampleCount)].P1 = {g.PlayerX, g.PlayerY};
}

// Only an end of the line that lands exactly on a recorded position counts; the walk goes on
// after a hit, so the last one found is reported.
void CheckBonusHits(Game& g, const BonusLine& line) {
  for (int i = 1; i <= g.SampleCount && i <= kSampleCapacity; ++i) {
    const TrailPoint p = g.TrailSamples[static_cast<std::size_t>(i)].P1;
    if (line.Y == p.y && (line.X == p.x || line.XRight == p.x)) {
      g.Zapped = true;
      g.HitX = p.x;
      g.HitY = p.y;
    }
  }
}

}  // namespace

void SetUpBonusRound(Game& g) {
  for (std::size_t i = 0; i < g.BonusLines.size(); ++i) {
    BonusLine& line = g.BonusLines[i];
    line.X = kLineStarts[i].x;
    line.Y = kLineStarts[i].y;
    line.DX = kLineStarts[i].dx;
    line.DY = kLineStarts[i].dy;
  }
  g.BonusLinesDrawn = false;
  g.BonusCountdown = kCountdownStart;
}

void StepBonusRound(Game& g) {
  NoteCheckpoint(g);
  Surface& s = g.surface;
  // Drawing four lines costs nothing on today's machines, so the round keeps the pace of a
  // meanie move; without it the countdown would be gone in a blink. The pause is an unsigned
  // 16-bit count, as the meanies' is.
  const uint16_t pause = static_cast<uint16_t>(g.SpeedSetting * g.DelayUnit);
  if (pause > 0) g.console.Wait(pause);

  // The countdown stands on a black box, so its Black copy takes the old value away.
  s.SetDrawMode(Copy);
  s.SetFont(FontBitmap, Horizontal, 1);
  DrawCountdown(g, Black);
  g.BonusCountdown = static_cast<int16_t>(g.BonusCountdown - 1);
  DrawCountdown(g, White);

  s.SetDrawMode(Xor);
  for (BonusLine& line : g.BonusLines) {
    s.SetPen(Solid, 0, kLineThickness);
    // Bounces look at the position before the move, and only reverse a speed.
    if (line.X <= kLowX) line.DX = static_cast<int16_t>(-line.DX);
    if (line.X >= kHighX) line.DX = static_cast<int16_t>(-line.DX);
    if (line.Y >= kHighY) line.DY = static_cast<int16_t>(-line.DY);
    if (line.Y <= kLowY) line.DY = static_cast<int16_t>(-line.DY);
    if (g.BonusLinesDrawn) {
      s.SetColour(line.Colour);
      DrawBonusLine(s, line);
    }
    // Any colour, Black too: a Black line simply leaves the surface as it is.
    line.Colour = static_cast<int16_t>(g.Random(16));
    s.SetColour(line.Colour);
    line.X = static_cast<int16_t>(line.X + line.DX);
    line.XRight = static_cast<int16_t>(line.X + kLineLength);
    line.Y = static_cast<int16_t>(line.Y + line.DY);
    DrawBonusLine(s, line);
    RecordBonusSample(g);
    // The demonstration finds its hits itself.
    if (!g.DemoMode) CheckBonusHits(g, line);
  }
  g.BonusLinesDrawn = true;
}

void EraseBonusLines(Game& g) {
  Surface& s = g.surface;
  if (g.BonusLinesDrawn) {
    // Every line went on in Xor, so the same line in the same colour takes it off.
    s.SetDrawMode(Xor);
    s.SetPen(Solid, 0, kLineThickness);
    for (const BonusLine& line : g.BonusLines) {
      s.SetColour(line.Colour);
      DrawBonusLine(s, line);
    }
  }
  g.BonusLinesDrawn = false;
}

}  // namespace zorbik
