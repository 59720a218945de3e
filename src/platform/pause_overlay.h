// The window's own sign that the game is paused, laid over the picture in the window's pixels:
// the picture dimmed and the word "PAUSED" across its middle. It never touches the game's
// surface, so the game's pixel reads and F12 screenshots never see it.
#pragma once

#include <cstdint>

namespace zorbik {

// Where the game's picture lies in the window's pixels.
struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// pixels: rows of 0xXXRRGGBB, pitch pixels apart (the top byte is left as it was).
void DrawPauseOverlay(uint32_t* pixels, int width, int height, int pitch, PictureArea picture);

// The dimmed shade of one pixel: every channel at three eighths.
constexpr uint32_t DimmedPixel(uint32_t pixel) {
  return (pixel & 0xFF000000u) | ((pixel >> 16 & 0xFF) * 3 / 8) << 16 |
         ((pixel >> 8 & 0xFF) * 3 / 8) << 8 | (pixel & 0xFF) * 3 / 8;
}

}  // namespace zorbik
