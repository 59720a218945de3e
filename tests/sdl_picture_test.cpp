// The scaled picture against SDL's own sharp bilinear: the canvas stretched by whole pixels
// with SDL's nearest stretch, then SDL's linear stretch to the picture, as the window was drawn
// through SDL's software renderer. The scaler must give the same pixels at every size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pc/palette.h"
#include "pc/scaler.h"
#include "pc/surface.h"

namespace zorbik {
namespace {

// Draws one canvas of palette indices by two routes and counts the pixels where they disagree. The
// reference route turns the indices into colours first and stretches those through two SDL
// surfaces; the other hands the raw indices to the scaler, which holds the same palette. The
// scaler's own picture rectangle places the reference, so a wrong rectangle would not show up
// here.
TEST(SdlPictureTest, ScalerGivesSdlsSharpBilinearPixelForPixel) {
  WindowPalette palette{};
  for (std::size_t i = 0; i < 16; ++i) {
    palette[i] = uint32_t{kPalette[i].r} << 16 | uint32_t{kPalette[i].g} << 8 | kPalette[i].b;
  }
  std::vector<uint32_t> rgb(kSurfaceWidth * kSurfaceHeight);
  std::vector<uint8_t> canvas(rgb.size());
  std::mt19937 rng(11);
  for (std::size_t i = 0; i < canvas.size(); ++i) {
    // Rows 0, 3, 6 and so on are solid colour 15; the rows between are noise from a fixed seed, so
    // each run compares the same canvas.
    canvas[i] = static_cast<uint8_t>(i / kSurfaceWidth % 3 == 0 ? 15 : rng() % 16);
    rgb[i] = palette[canvas[i]];
  }
  // The surface borrows the memory of rgb, which must stay alive and unresized until the surface
  // is freed.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      rgb.data(), kSurfaceWidth, kSurfaceHeight, 32, kSurfaceWidth * 4, SDL_PIXELFORMAT_RGB888);
  ASSERT_NE(source, nullptr) << SDL_GetError();
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{
           {1280, 960}, {1920, 1080}, {800, 600}, {320, 240}, {1366, 768}, {999, 701}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Scaler scaler(w, h, palette);
    const PixelRect p = scaler.Picture();
    // Rounds up, so the linear stretch never enlarges: for a canvas 640 wide, a 1000-pixel picture
    // gives (1000 + 639) / 640 = 2.
    const int sx = (p.w + kSurfaceWidth - 1) / kSurfaceWidth;
    const int sy = (p.h + kSurfaceHeight - 1) / kSurfaceHeight;
    SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, kSurfaceWidth * sx, kSurfaceHeight * sy,
                                                      32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* shown = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_TRUE(big != nullptr && shown != nullptr) << SDL_GetError();
    SDL_FillRect(shown, nullptr, 0);
    ASSERT_EQ(SDL_SoftStretch(source, nullptr, big, nullptr), 0) << SDL_GetError();
    SDL_Rect to{p.x, p.y, p.w, p.h};
    ASSERT_EQ(SDL_SoftStretchLinear(big, nullptr, shown, &to), 0) << SDL_GetError();

    std::vector<uint32_t> mine(static_cast<std::size_t>(w) * h);
    scaler.ScaleWhole(canvas.data(), mine.data(), w);
    std::size_t differ = 0;
    for (int y = 0; y < h; ++y) {
      // The pitch counts bytes and may include padding, so the row offset is added before the
      // cast.
      const auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shown->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * shown->pitch);
      for (int x = 0; x < w; ++x) {
        differ += (row[x] & 0xFFFFFF) != (mine[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF);
      }
    }
    EXPECT_EQ(differ, 0u);
    SDL_FreeSurface(shown);
    SDL_FreeSurface(big);
  }
  SDL_FreeSurface(source);
}

}  // namespace
}  // namespace zorbik
