#include "pc/pause_overlay.h"

#include <algorithm>
#include <string_view>

#include "pc/fonts/fonts.h"

namespace zorbik {
namespace {

constexpr int kGlyphWidth = 8, kGlyphHeight = 14;

// Paints the text's glyph pixels as blocks of scale x scale, the top-left corner at (left, top).
void PaintText(std::string_view text, uint32_t* pixels, int width, int height, int pitch, int left,
               int top, int scale, uint32_t colour, uint32_t colourBits) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = fonts::kText8x14[static_cast<unsigned char>(text[i])];
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if ((glyph[row] & (0x80 >> column)) == 0) continue;
        const int x0 = left + (static_cast<int>(i) * kGlyphWidth + column) * scale;
        const int y0 = top + row * scale;
        for (int y = std::max(y0, 0); y < std::min(y0 + scale, height); ++y) {
          uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
          for (int x = std::max(x0, 0); x < std::min(x0 + scale, width); ++x) {
            line[x] = (line[x] & ~colourBits) | (colour & colourBits);
          }
        }
      }
    }
  }
}

int TextWidth(std::string_view text) {
  return static_cast<int>(text.size()) * kGlyphWidth;
}

}  // namespace

void DrawPauseOverlay(uint32_t* pixels, int width, int height, int pitch, PictureArea picture,
                      OverlayFormat format) {
  const int x0 = std::max(picture.x, 0), y0 = std::max(picture.y, 0);
  const int x1 = std::min(picture.x + picture.width, width);
  const int y1 = std::min(picture.y + picture.height, height);
  for (int y = y0; y < y1; ++y) {
    uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = x0; x < x1; ++x) line[x] = DimmedPixel(line[x], format.colourBits);
  }
  // The word spans about a third of the picture's width, whatever the window's size; the hint
  // goes under it at half its scale, half a line of its own below, each with a black shadow.
  const auto paint = [&](std::string_view text, int scale, int top) {
    const int left = picture.x + (picture.width - TextWidth(text) * scale) / 2;
    const int shadow = std::max(1, scale / 2);
    PaintText(text, pixels, width, height, pitch, left + shadow, top + shadow, scale, format.black,
              format.colourBits);
    PaintText(text, pixels, width, height, pitch, left, top, scale, format.white,
              format.colourBits);
  };
  const int scale = PauseWordScale(picture.width);
  const int top = picture.y + (picture.height - kGlyphHeight * scale) / 2;
  paint(kPauseWord, scale, top);
  const int hintScale = PauseHintScale(picture.width);
  paint(kPauseHint, hintScale, top + kGlyphHeight * scale + kGlyphHeight * hintScale / 2);
}

int PauseWordScale(int pictureWidth) {
  return std::max(1, pictureWidth / (3 * TextWidth(kPauseWord)));
}

int PauseHintScale(int pictureWidth) {
  return std::max(1, PauseWordScale(pictureWidth) / 2);
}

}  // namespace zorbik
