#include "timing/calibration.h"

#include <cmath>
#include <limits>

#include "pc/palette.h"
#include "screens/hud.h"
#include "timing/timer.h"

namespace zorbik {

namespace {

constexpr int kCentreX = 325, kCentreY = 160;

struct HandEnd {
  int x, y;
};

// The outer ends of the sweeping hand, clockwise from 12 o'clock.
constexpr HandEnd kMinuteHandPoints[16] = {
    {325, 106}, {350, 110}, {372, 120}, {390, 140}, {395, 160}, {390, 180}, {372, 200}, {349, 211},
    {325, 214}, {300, 210}, {278, 200}, {260, 180}, {255, 160}, {260, 140}, {278, 120}, {298, 110},
};

// The outer ends of the short hand, one for each sweep.
constexpr HandEnd kHourHandPoints[2] = {{325, 130}, {355, 139}};

// On a machine whose waits last what they say, the 64 waits take 6.4 s and give a unit of 1.
constexpr double kReferenceSeconds = 7.5;
constexpr int kHandWaitMs = 100;

void DrawHand(Surface& s, const HandEnd& end, int thickness) {
  s.SetPen(0, 0, thickness);
  s.DrawLine(kCentreX, kCentreY, end.x, end.y);
}

}  // namespace

void DrawStopwatch(Game& g) {
  Surface& s = g.surface;
  s.EnterGraphicsMode(g.GraphMode);
  s.SetDrawMode(Copy);
  s.SetFill(Solid, Blue);
  s.FillBar(0, 0, 640, 350);

  // The shadow disc, of which the dial leaves the lower right rim.
  s.SetFill(DotFill, LightGray);
  s.SetColour(Black);
  s.DrawCircle(335, 165, 80);
  s.FloodFill(328, 163, Black);

  s.SetFill(Solid, White);
  s.SetColour(Red);
  s.DrawCircle(kCentreX, kCentreY, 80);
  s.FloodFill(kCentreX, kCentreY, Red);

  s.SetColour(Black);
  s.DrawCircle(kCentreX, kCentreY, 3);
  s.SetPen(0, 0, 3);
  s.DrawLine(325, 105, 325, 115);
  s.DrawLine(325, 205, 325, 215);
  s.DrawLine(385, 160, 400, 160);
  s.DrawLine(250, 160, 265, 160);

  // The maker's word on the dial: the game's own, five letters wide.
  s.SetFont(FontBitmap, Horizontal, 1);
  s.DrawText(305, 180, "ZORBK");

  ShadowText(g, 220, 55, Red, FontTriplex, 2, "P L E A S E  W A I T");
  ShadowText(g, 150, 240, Red, FontTriplex, 2, "C A L C U L A T I N G  S P E E D");
}

int16_t DelayUnitFor(uint16_t seconds, uint16_t milliseconds) {
  const double measured = seconds + milliseconds * 0.001;
  // A clock that saw no time at all would divide by zero; the largest unit stands for it.
  if (measured <= 0) return std::numeric_limits<int16_t>::max();
  const double unit = std::round(kReferenceSeconds / measured);  // halves away from zero
  if (unit >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(unit);
}

void SpeedCalibration(Game& g) {
  DrawStopwatch(g);

  Surface& s = g.surface;
  s.SetDrawMode(Xor);
  s.SetColour(LightGray);
  TimerStart(g);
  // Two sweeps of the hand; each line is drawn in Xor and removed by drawing it again. The waits
  // are fixed: they are what the calibration measures.
  for (const HandEnd& hour : kHourHandPoints) {
    DrawHand(s, hour, 3);
    for (const HandEnd& minute : kMinuteHandPoints) {
      s.SetPen(0, 0, 2);
      g.console.Wait(kHandWaitMs);
      s.DrawLine(kCentreX, kCentreY, minute.x, minute.y);
      g.console.Wait(kHandWaitMs);
      s.DrawLine(kCentreX, kCentreY, minute.x, minute.y);
    }
    DrawHand(s, hour, 3);
  }
  TimerStop(g);

  uint16_t microseconds = 0, milliseconds = 0, seconds = 0;
  TimerRead(g, microseconds, milliseconds, seconds);
  g.DelayUnit = DelayUnitFor(seconds, milliseconds);
  g.Calibrated = true;
}

}  // namespace zorbik
