// The playfield is the picture itself: a blue frame round a red rectangle. Every rule that needs to
// know what is claimed reads the colours back with ColourProbe.
#include "play/playfield.h"

#include "pc/palette.h"

namespace zorbik {

void DrawPlayfield(Game& g) {
  Surface& s = g.surface;
  // The whole field is drawn 31 times, each 10 pixels higher than the last, so it rises from the
  // bottom of the screen; the rumble falls with it. This tone belongs to the picture, so it sounds
  // even with the sound switched off.
  int top = 300;
  for (int k = 30;; --k) {
    s.SetView(0, top, Surface::MaxX, Surface::MaxY, false);
    top -= 10;
    g.console.StartTone(4 * k);
    s.SetFill(Solid, Blue);
    s.FillBar(0, 0, 650, 30);
    s.FillBar(0, 0, 40, 350);
    s.FillBar(600, 0, 650, 350);
    s.FillBar(0, 322, 650, 350);
    s.SetFill(Solid, Red);
    s.FillBar(40, 30, 600, 321);
    g.machine.WaitRetrace();  // each frame is shown, or the rise would never be seen
    if (k == 0) break;
  }
  g.console.StopTone();
}

int16_t ColourProbe(const Game& g, int x, int y) {
  // Off the surface we answer Blue: the frame strips run to every edge, so whatever lies beyond
  // is more frame. That makes it neither ground to cut nor ground left to claim, and never a hit.
  if (x < 0 || y < 0 || x >= kSurfaceWidth || y >= kSurfaceHeight) return Blue;
  return static_cast<int16_t>(g.surface.Pixel(x, y));
}

}  // namespace zorbik
