// The window's own sign that the game is paused, laid over the picture in the window's pixels:
// the picture dimmed, the word "PAUSED" across its middle and under it how to go on. It never
// touches the game's surface, so the game's pixel reads and F12 screenshots never see it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorbik {

// Where the game's picture lies in the window's pixels.
struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// A 32-bit pixel format whose colour channels are whole bytes: which bits hold colour (the rest,
// alpha or padding, is kept), and the word's colours in it.
struct OverlayFormat {
  uint32_t colourBits = 0x00FFFFFF;
  uint32_t white = 0x00FFFFFF;
  uint32_t black = 0;
};

inline constexpr std::string_view kPauseWord = "PAUSED";
inline constexpr std::string_view kPauseHint = "Press any key";
// The block size of the word's glyph pixels (about a third of the picture's width), and of the
// hint's (half that, at least one).
int PauseWordScale(int pictureWidth);
int PauseHintScale(int pictureWidth);

// pixels: rows of 32-bit pixels, pitch pixels apart.
void DrawPauseOverlay(uint32_t* pixels, int width, int height, int pitch, PictureArea picture,
                      OverlayFormat format = {});

// The dimmed shade of one pixel: every colour channel at three eighths.
constexpr uint32_t DimmedPixel(uint32_t pixel, uint32_t colourBits = 0x00FFFFFF) {
  uint32_t out = pixel & ~colourBits;
  for (int shift = 0; shift < 32; shift += 8) {
    if ((colourBits >> shift & 0xFF) == 0) continue;
    out |= ((pixel >> shift & 0xFF) * 3 / 8) << shift;
  }
  return out;
}

}  // namespace zorbik
