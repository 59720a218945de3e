// The window scaler: the picture against a plain per-pixel reference at many window sizes, and
// the picture built from changed areas against the whole picture.
#include "pc/scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pc/palette.h"
#include "pc/surface.h"

namespace zorbik {
namespace {

using Canvas = std::vector<uint8_t>;

WindowPalette RgbPalette() {
  WindowPalette p{};
  for (std::size_t i = 0; i < 16; ++i) {
    p[i] = uint32_t{kPalette[i].r} << 16 | uint32_t{kPalette[i].g} << 8 | kPalette[i].b;
  }
  return p;
}

// Noise above, diagonal bands below: every colour pair side by side and on top of each other.
Canvas TestCanvas(unsigned seed) {
  Canvas c(kSurfaceWidth * kSurfaceHeight);
  std::mt19937 rng(seed);
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      c[static_cast<std::size_t>(y * kSurfaceWidth + x)] =
          static_cast<uint8_t>(y < kSurfaceHeight / 2 ? rng() % 16 : (x / 7 + y / 5) % 16);
    }
  }
  return c;
}

// Sharp bilinear the long way: stretch the canvas by whole pixels into an RGB image, then sample
// it linearly at each window pixel's centre in 16.16 fixed point with 7-bit weights, rows first
// and columns on the unrounded row blends, edge samples held at the edge.
struct Axis {
  int source, step, start, leftPad = 0, rightPad = 0;
  Axis(int size, int window) : source(size) {
    step = static_cast<int>((int64_t{size} << 16) / window);
    start = static_cast<int>((int64_t{step} * 32768 + 32768) >> 16) - 32768;
    int64_t at = start;
    for (int i = 0; i < window; ++i, at += step) {
      if (at < 0) {
        ++leftPad;
      } else if ((at >> 16) > size - 2) {
        ++rightPad;
      }
    }
  }
  // The source index of the first tap and the second tap's weight, 0 to 128.
  std::pair<int, int> Tap(int i, int window) const {
    if (i < leftPad) return {0, 0};
    if (i > window - 1 - rightPad) return {source - 2, 128};
    const int64_t at = start + int64_t{step} * i;
    return {static_cast<int>(at >> 16), static_cast<int>((at >> 9) & 127)};
  }
};

std::vector<uint32_t> Reference(const Canvas& canvas, int width, int height) {
  const WindowPalette palette = RgbPalette();
  std::vector<uint32_t> out(static_cast<std::size_t>(width) * height, 0);
  int pw = 0, ph = 0;
  if (int64_t{width} * 3 > int64_t{height} * 4) {
    ph = height;
    pw = height * 4 / 3;
  } else {
    pw = width;
    ph = width * 3 / 4;
  }
  const int px = (width - pw) / 2, py = (height - ph) / 2;
  const int sx = std::max(1, (pw + 639) / 640), sy = std::max(1, (ph + 349) / 350);
  const int sw = 640 * sx, sh = 350 * sy;
  std::vector<uint32_t> big(static_cast<std::size_t>(sw) * sh);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      big[static_cast<std::size_t>(y) * sw + x] =
          palette[canvas[static_cast<std::size_t>(y / sy * 640 + x / sx)]];
    }
  }
  const Axis across(sw, pw), down(sh, ph);
  for (int y = 0; y < ph; ++y) {
    auto [row, g] = down.Tap(y, ph);
    const int row2 = (y < down.leftPad || y > ph - 1 - down.rightPad) ? row : row + 1;
    for (int x = 0; x < pw; ++x) {
      const auto [column, f] = across.Tap(x, pw);
      uint32_t pixel = 0;
      for (int k = 0; k < 3; ++k) {
        const auto at = [&](int r, int c) {
          return static_cast<int>((big[static_cast<std::size_t>(r) * sw + c] >> (8 * k)) & 255);
        };
        const int left = at(row, column) * (128 - g) + at(row2, column) * g;
        const int right = at(row, column + 1) * (128 - g) + at(row2, column + 1) * g;
        pixel |= static_cast<uint32_t>((left * (128 - f) + right * f) >> 14) << (8 * k);
      }
      out[static_cast<std::size_t>(py + y) * width + px + x] = pixel;
    }
  }
  return out;
}

std::vector<uint32_t> Whole(const Canvas& canvas, int width, int height, bool vectors = true) {
  const Scaler scaler(width, height, RgbPalette(), vectors);
  std::vector<uint32_t> out(static_cast<std::size_t>(width) * height, 0xDEADBEEF);
  scaler.ScaleWhole(canvas.data(), out.data(), width);
  return out;
}

std::size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  return n;
}

// Window sizes: the default, wide screens (bars beside), tall ones (bars above), below the
// canvas, odd sizes, and high-DPI doubles.
const std::vector<std::pair<int, int>> kSizes = {
    {1280, 960},  {1920, 1080}, {800, 600}, {320, 240},  {1366, 768},  {1000, 750},
    {1200, 1000}, {641, 481},   {333, 277}, {1279, 959}, {2560, 1440}, {640, 350}};

// With the processor's vector instructions and without them: a machine that has them runs both.
TEST(ScalerTest, MatchesThePlainReferenceAtEverySize) {
  const Canvas canvas = TestCanvas(1);
  for (const auto& [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<uint32_t> want = Reference(canvas, w, h);
    EXPECT_EQ(Differences(want, Whole(canvas, w, h)), 0u);
    EXPECT_EQ(Differences(want, Whole(canvas, w, h, false)), 0u);
  }
}

TEST(ScalerTest, PictureIsTheCentred4To3AndTheBarsAreBlack) {
  struct Case {
    int w, h;
    PixelRect picture;
  };
  for (const Case& c : {Case{1280, 960, {0, 0, 1280, 960}}, Case{1920, 1080, {240, 0, 1440, 1080}},
                        Case{1280, 1000, {0, 20, 1280, 960}}, Case{333, 277, {0, 14, 333, 249}}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Scaler scaler(c.w, c.h, RgbPalette());
    EXPECT_EQ(scaler.Picture(), c.picture);
    // An all-white canvas: white exactly inside the picture, black outside.
    const Canvas white(kSurfaceWidth * kSurfaceHeight, White);
    const std::vector<uint32_t> got = Whole(white, c.w, c.h);
    std::size_t wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const bool inside = x >= c.picture.x && x < c.picture.x + c.picture.w && y >= c.picture.y &&
                            y < c.picture.y + c.picture.h;
        wrong += got[static_cast<std::size_t>(y) * c.w + x] != (inside ? 0xFFFFFFu : 0u);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// A frame of play changes a few small areas; scaling only their window areas over the window of
// the frame before must give the whole new picture, pixel for pixel.
TEST(ScalerTest, ChangedAreasComeOutAsTheWholePicture) {
  for (const auto& [w, h] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Scaler scaler(w, h, RgbPalette());
    Canvas canvas = TestCanvas(2);
    std::vector<uint32_t> window = Whole(canvas, w, h);
    std::mt19937 rng(static_cast<unsigned>(w * 7 + h));
    for (int frame = 0; frame < 6; ++frame) {
      std::vector<PixelRect> areas;
      for (int i = 0; i < 5; ++i) {
        // Areas of one pixel up to tiles and bands, some at the canvas edges.
        PixelRect a{static_cast<int>(rng() % 640), static_cast<int>(rng() % 350),
                    1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 30)};
        if (i == 0) a.x = 0;
        if (i == 1) a.y = 350 - a.h;
        a.w = std::min(a.w, 640 - a.x);
        a.h = std::min(a.h, 350 - a.y);
        for (int y = a.y; y < a.y + a.h; ++y) {
          for (int x = a.x; x < a.x + a.w; ++x) {
            canvas[static_cast<std::size_t>(y * 640 + x)] = static_cast<uint8_t>(rng() % 16);
          }
        }
        areas.push_back(a);
      }
      std::vector<PixelRect> written;
      scaler.ScaleAreas(canvas.data(), areas, window.data(), w, written);
      EXPECT_EQ(written.size(), areas.size());
      ASSERT_EQ(Differences(window, Whole(canvas, w, h)), 0u) << "frame " << frame;
    }
  }
}

// The window area of a change covers what the change alters and, at the default size, little
// more: a 16x14 tile reaches 32 columns and 14 x 960 / 350 = 38.4 rows of the window, plus a
// row of the smoothing.
TEST(ScalerTest, WindowAreaOfATileIsTight) {
  const Scaler scaler(1280, 960, RgbPalette());
  const PixelRect area = scaler.WindowArea(PixelRect{320, 140, 16, 14});
  EXPECT_EQ(area.x, 640);
  EXPECT_EQ(area.w, 32);
  EXPECT_GE(area.h, 38);
  EXPECT_LE(area.h, 40);
  EXPECT_TRUE(scaler.WindowArea(PixelRect{700, 10, 5, 5}).Empty());
}

// Changed pixels mark exactly their tiles, the tiles are copied, and the areas of the marked
// tiles cover them and nothing else.
TEST(TilesTest, ChangedPixelsMarkTheirTilesAndTheAreasCoverThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pixels;
    std::size_t tiles;
  };
  const std::vector<Case> cases = {
      {"none", {}, 0},
      {"one corner pixel", {{0, 0}}, 1},
      {"last pixel", {{639, 349}}, 1},
      {"a tile's edges", {{16, 14}, {31, 27}}, 1},
      {"across a tile border", {{15, 13}, {16, 14}}, 2},
      {"a run and its row below", {{40, 100}, {60, 100}, {40, 115}, {60, 115}}, 4},
      {"an L", {{0, 0}, {16, 0}, {0, 14}}, 3},
      {"a whole row of tiles",
       [] {
         std::vector<std::pair<int, int>> row;
         for (int x = 0; x < 640; x += 16) row.push_back({x + 3, 200});
         return row;
       }(),
       40},
      {"runs that end at the right edge", {{639, 0}, {623, 14}, {639, 14}, {0, 14}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas before = TestCanvas(3);
    Canvas after = before;
    for (const auto& [x, y] : c.pixels) after[static_cast<std::size_t>(y * 640 + x)] ^= 1;
    TileMask changed;
    CopyChangedTiles(after.data(), before.data(), TileMask{}.set(), changed);
    EXPECT_EQ(changed.count(), c.tiles);
    EXPECT_TRUE(before == after);
    for (const auto& [x, y] : c.pixels) {
      EXPECT_TRUE(
          changed.test(static_cast<std::size_t>(y / kTileHeight * kTileColumns + x / kTileWidth)));
    }
    // Every canvas pixel lies in an area exactly when its tile is marked, and in one area only.
    std::vector<int> cover(640 * 350, 0);
    for (const PixelRect& a : TileAreas(changed)) {
      for (int y = a.y; y < a.y + a.h; ++y) {
        for (int x = a.x; x < a.x + a.w; ++x) ++cover[static_cast<std::size_t>(y * 640 + x)];
      }
    }
    std::size_t wrong = 0;
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool marked =
            changed.test(static_cast<std::size_t>(y / kTileHeight * kTileColumns + x / kTileWidth));
        wrong += cover[static_cast<std::size_t>(y * 640 + x)] != (marked ? 1 : 0);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  TileMask two;
  two.set(5);
  two.set(5 + kTileColumns);
  EXPECT_EQ(TileAreas(two).size(), 1u);  // one tile and the one below: one area
}

// Tiles left out of the candidates are neither compared nor copied: the caller knows them equal.
TEST(TilesTest, OnlyTheCandidateTilesAreComparedAndCopied) {
  const Canvas before = TestCanvas(3);
  Canvas after = before;
  constexpr std::size_t kLeftOut = 20 * 640 + 20, kCandidate = 200 * 640 + 300;
  after[kLeftOut] ^= 1;
  after[kCandidate] ^= 1;
  TileMask candidates;
  candidates.set(TileAt(300, 200));
  candidates.set(TileAt(100, 100));  // a candidate that did not change
  Canvas to = before;
  TileMask changed;
  CopyChangedTiles(after.data(), to.data(), candidates, changed);
  EXPECT_EQ(changed.count(), 1u);
  EXPECT_TRUE(changed.test(TileAt(300, 200)));
  EXPECT_EQ(to[kCandidate], after[kCandidate]);
  EXPECT_EQ(to[kLeftOut], before[kLeftOut]);
}

// Masks of any shape: every marked tile lies in exactly one area, and no unmarked tile in any.
TEST(TilesTest, AreasCoverRandomMasksExactly) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    TileMask tiles;
    const unsigned density = 1 + round % 9;  // from one tile in nine to all of them
    for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = random() % 9 < density;
    std::vector<int> cover(tiles.size(), 0);
    for (const PixelRect& a : TileAreas(tiles)) {
      ASSERT_EQ(a.x % kTileWidth, 0);
      ASSERT_EQ(a.y % kTileHeight, 0);
      for (int row = a.y / kTileHeight; row < (a.y + a.h) / kTileHeight; ++row) {
        for (int column = a.x / kTileWidth; column < (a.x + a.w) / kTileWidth; ++column) {
          ++cover[static_cast<std::size_t>(row * kTileColumns + column)];
        }
      }
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      ASSERT_EQ(cover[i], tiles[i] ? 1 : 0) << "round " << round << ", tile " << i;
    }
  }
}

// Every pixel of a marked tile is copied, and nothing outside the marked tiles is touched,
// whatever the mask's shape (runs at either edge, the whole canvas).
TEST(TilesTest, CopyTilesCopiesExactlyTheMarkedTiles) {
  std::mt19937 random(11);
  const Canvas from = TestCanvas(5);
  for (int round = 0; round < 100; ++round) {
    TileMask tiles;
    if (round == 0) {
      tiles.set();
    } else {
      const unsigned density = 1 + round % 9;
      for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = random() % 9 < density;
    }
    Canvas to(from.size(), 0xEE);  // no canvas pixel has this value
    CopyTiles(from.data(), to.data(), tiles);
    std::size_t wrong = 0;
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * 640 + x);
        wrong += to[at] != (tiles.test(TileAt(x, y)) ? from[at] : 0xEE);
      }
    }
    ASSERT_EQ(wrong, 0u) << "round " << round;
  }
}

}  // namespace
}  // namespace zorbik
