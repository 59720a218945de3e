// The graphics surface on its own: write modes, lines, fills, saved images, text and its fit.
#include "pc/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/fonts/fonts.h"
#include "pc/palette.h"

namespace zorbik {
namespace {

struct Box {
  int left = kSurfaceWidth, top = kSurfaceHeight, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

// Bounding box of every pixel that is not `background`.
Box InkBox(const Surface& s, int background = Black) {
  Box b;
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      if (s.Pixel(x, y) == background) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

std::set<std::pair<int, int>> PixelsOf(const Surface& s, int colour) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < kSurfaceHeight; ++y)
    for (int x = 0; x < kSurfaceWidth; ++x)
      if (s.Pixel(x, y) == colour) out.insert({x, y});
  return out;
}

int Count(const Surface& s, int colour) {
  return static_cast<int>(std::count(s.Pixels().begin(), s.Pixels().end(), colour));
}

class SurfaceTest : public ::testing::Test {
 protected:
  SurfaceTest() : surface([this] { ++blanks; }) { surface.EnterGraphicsMode(1); }

  // Every pixel a different-looking colour, so a misplaced or missing write shows.
  void Scramble() {
    for (int y = 0; y < kSurfaceHeight; ++y)
      for (int x = 0; x < kSurfaceWidth; ++x)
        surface.PlotPixel(x, y, (x * 7 + y * 13 + x * y) % 16);
  }

  // The playfield's two colours: a blue frame round the red area.
  void Playfield() {
    surface.SetFill(Solid, Blue);
    surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
    surface.SetFill(Solid, Red);
    surface.FillBar(40, 30, 600, 321);
  }

  int blanks = 0;
  Surface surface;
};

// --- Opening, state ----------------------------------------------------------------------------

TEST(SurfaceOpenTest, OpenGraphicsShowsTheRasterOrFailsWithoutADisplay) {
  Surface s;
  EXPECT_EQ(s.OpenGraphics(9, 1), kGraphicsDriver);
  EXPECT_TRUE(s.GraphicsShown());

  Surface headless;
  headless.SetDisplayPresent(false);
  EXPECT_EQ(headless.OpenGraphics(9, 1), kInvalidDriver);
  EXPECT_FALSE(headless.GraphicsShown());

  Surface other;
  EXPECT_LT(other.OpenGraphics(3, 1), 0);
  EXPECT_LT(other.OpenGraphics(9, 0), 0);
  EXPECT_FALSE(other.GraphicsShown());
}

TEST_F(SurfaceTest, EnterGraphicsModeClearsAndResetsTheState) {
  Scramble();
  surface.SetView(10, 20, 300, 200, true);
  surface.SetColour(Red);
  surface.SetFill(DotFill, Green);
  surface.SetPen(0, 0, 3);
  surface.SetFont(FontTriplex, Vertical, 4);
  surface.SetDrawMode(Xor);

  surface.EnterGraphicsMode(1);

  EXPECT_TRUE(surface.GraphicsShown());
  EXPECT_EQ(Count(surface, Black), kSurfaceWidth * kSurfaceHeight);
  EXPECT_EQ(surface.ViewLeft(), 0);
  EXPECT_EQ(surface.ViewTop(), 0);
  EXPECT_EQ(surface.ViewRight(), Surface::MaxX);
  EXPECT_EQ(surface.ViewBottom(), Surface::MaxY);
  EXPECT_EQ(surface.Colour(), White);
  EXPECT_EQ(surface.Fill(), Solid);
  EXPECT_EQ(surface.FillColour(), White);
  EXPECT_EQ(surface.Thickness(), 1);
  EXPECT_EQ(surface.CurrentFont(), FontBitmap);
  EXPECT_EQ(surface.Direction(), Horizontal);
  EXPECT_EQ(surface.FontSize(), 1);
  EXPECT_EQ(surface.WriteMode(), Copy);

  // And the drawing agrees: a line drawn twice in Copy stays, one pixel thick, at the origin.
  surface.DrawLine(0, 0, 9, 0);
  surface.DrawLine(0, 0, 9, 0);
  EXPECT_EQ(Count(surface, White), 10);
  EXPECT_EQ(surface.TextWidth("ABC"), 24);
}

TEST_F(SurfaceTest, LeaveGraphicsBlanksTheTextScreenOnlyFromGraphics) {
  surface.LeaveGraphics();
  EXPECT_FALSE(surface.GraphicsShown());
  EXPECT_EQ(blanks, 1);
  surface.LeaveGraphics();
  EXPECT_EQ(blanks, 1);
}

// --- Lines and Xor ---------------------------------------------------------------------------

TEST_F(SurfaceTest, XorTwiceRestoresEveryPixel) {
  Scramble();
  const auto before = surface.Pixels();
  surface.SetDrawMode(Xor);
  surface.SetColour(LightCyan);
  struct Shape {
    int x1, y1, x2, y2, thickness;
    bool rectangle;
  };
  const Shape shapes[] = {
      {10, 10, 200, 40, 1, false},   {10, 10, 40, 200, 3, false},   {300, 100, 100, 300, 3, false},
      {-20, 5, 700, 9, 3, false},    {50, 50, 50, 50, 3, false},    {100, 100, 200, 150, 1, true},
      {100, 100, 200, 150, 3, true}, {630, 340, 660, 370, 3, true}, {5, 200, 5, 100, 3, false},
  };
  for (const Shape& s : shapes) {
    surface.SetPen(0, 0, s.thickness);
    for (int pass = 0; pass < 2; ++pass) {
      if (s.rectangle) {
        surface.DrawRectangle(s.x1, s.y1, s.x2, s.y2);
      } else {
        surface.DrawLine(s.x1, s.y1, s.x2, s.y2);
      }
      if (pass == 0) {
        EXPECT_NE(surface.Pixels(), before);
      }
    }
    EXPECT_EQ(surface.Pixels(), before) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
  }
  // A line drawn the other way round meets the same pixels.
  surface.SetPen(0, 0, 3);
  for (auto [x1, y1, x2, y2] : {std::array{20, 30, 120, 80}, {20, 30, 70, 130}}) {
    surface.DrawLine(x1, y1, x2, y2);
    surface.DrawLine(x2, y2, x1, y1);
    EXPECT_EQ(surface.Pixels(), before);
  }
}

TEST_F(SurfaceTest, XorRectangleCornersAreMetTwice) {
  surface.SetDrawMode(Xor);
  surface.SetColour(White);
  surface.DrawRectangle(10, 10, 20, 15);
  for (auto [x, y] : {std::pair{10, 10}, {20, 10}, {20, 15}, {10, 15}})
    EXPECT_EQ(surface.Pixel(x, y), Black);
  EXPECT_EQ(surface.Pixel(15, 10), White);
  EXPECT_EQ(surface.Pixel(10, 12), White);
}

TEST_F(SurfaceTest, XorWorksOnColourIndices) {
  surface.PlotPixel(5, 5, Red);
  surface.SetDrawMode(Xor);
  surface.SetColour(White);
  surface.DrawLine(5, 5, 5, 5);
  EXPECT_EQ(surface.Pixel(5, 5), LightCyan);  // 4 ^ 15
  surface.SetColour(LightCyan);
  surface.DrawLine(5, 5, 5, 5);
  EXPECT_EQ(surface.Pixel(5, 5), Black);
}

TEST_F(SurfaceTest, LinesIncludeBothEnds) {
  surface.DrawLine(10, 20, 30, 27);
  EXPECT_EQ(surface.Pixel(10, 20), White);
  EXPECT_EQ(surface.Pixel(30, 27), White);
  EXPECT_EQ(Count(surface, White), 21);  // one pixel per column of a shallow line
}

// A thick line is the thin line and its neighbours across the major axis, and nothing else.
TEST_F(SurfaceTest, ThickLineAddsNeighboursAcrossTheMajorAxis) {
  struct Case {
    int x1, y1, x2, y2;
    int ax, ay;  // offset to the neighbour lines
  };
  const Case cases[] = {
      {100, 100, 160, 120, 0, 1},  // shallow: above and below
      {100, 100, 120, 160, 1, 0},  // steep: left and right
      {100, 100, 140, 140, 0, 1},  // diagonal counts as shallow
      {200, 50, 200, 90, 1, 0},    // vertical
      {200, 50, 150, 50, 0, 1},    // horizontal, drawn right to left
  };
  for (const Case& c : cases) {
    surface.EnterGraphicsMode(1);
    surface.DrawLine(c.x1, c.y1, c.x2, c.y2);
    const auto thin = PixelsOf(surface, White);
    surface.EnterGraphicsMode(1);
    surface.SetPen(0, 0, 3);
    surface.DrawLine(c.x1, c.y1, c.x2, c.y2);
    const auto thick = PixelsOf(surface, White);

    std::set<std::pair<int, int>> expected;
    for (auto [x, y] : thin) {
      for (int k = -1; k <= 1; ++k) expected.insert({x + k * c.ax, y + k * c.ay});
    }
    EXPECT_EQ(thick, expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(thick.size(), 3 * thin.size());
  }
}

TEST_F(SurfaceTest, PenThicknessTwoIsOnePixel) {
  surface.SetPen(0, 0, 2);
  surface.DrawLine(10, 10, 50, 10);
  EXPECT_EQ(Count(surface, White), 41);
}

// --- Off the surface ---------------------------------------------------------------------------

TEST_F(SurfaceTest, WritesOffTheSurfaceAreDroppedNotWrapped) {
  surface.SetPen(0, 0, 3);
  surface.DrawLine(-50, 10, 700, 10);  // rows 9-11 whole, nothing spills into 8 or 12
  EXPECT_EQ(Count(surface, White), 3 * kSurfaceWidth);
  EXPECT_EQ(InkBox(surface).top, 9);
  EXPECT_EQ(InkBox(surface).bottom, 11);

  surface.EnterGraphicsMode(1);
  surface.SetFill(Solid, Green);
  surface.FillBar(-10, -10, 5, 5);
  surface.FillBar(630, 340, 660, 400);
  EXPECT_EQ(Count(surface, Green), 36 + 100);
  EXPECT_EQ(surface.Pixel(0, 6), Black);
  EXPECT_EQ(surface.Pixel(629, 345), Black);

  // Far off in every direction: nothing lands anywhere.
  surface.EnterGraphicsMode(1);
  surface.DrawLine(-300, -300, -10, -1);
  surface.DrawLine(650, 0, 900, 349);
  surface.DrawCircle(-100, 175, 50);
  surface.DrawRectangle(0, 360, 639, 400);
  surface.PlotPixel(640, 0, Red);
  surface.PlotPixel(-1, 349, Red);
  surface.SetFont(FontTriplex, Horizontal, 4);
  surface.DrawText(-400, 100, "OFF TO THE LEFT");
  surface.DrawText(100, 400, "BELOW");
  surface.SetFont(FontBitmap, Vertical, 3);
  surface.DrawText(650, 10, "RIGHT");
  EXPECT_EQ(Count(surface, Black), kSurfaceWidth * kSurfaceHeight);
}

// --- Viewport --------------------------------------------------------------------------------

TEST_F(SurfaceTest, ViewportMovesTheOriginAndClipsOnlyWhenAsked) {
  surface.SetView(100, 50, 199, 99, false);
  surface.PlotPixel(0, 0, Red);
  surface.PlotPixel(150, 80, Green);  // outside the viewport, still drawn without clipping
  EXPECT_EQ(surface.Pixel(100, 50), Red);
  EXPECT_EQ(surface.Pixel(250, 130), Green);

  surface.SetView(100, 50, 199, 99, true);
  surface.PlotPixel(150, 80, Yellow);
  surface.SetFill(Solid, Cyan);
  surface.FillBar(-20, -20, 20, 20);
  EXPECT_EQ(surface.Pixel(250, 130), Green);
  EXPECT_EQ(surface.Pixel(99, 50), Black);
  EXPECT_EQ(surface.Pixel(100, 50), Cyan);
  EXPECT_EQ(Count(surface, Cyan), 21 * 21);

  surface.ClearView();
  EXPECT_EQ(InkBox(surface).left, 250);  // only the green pixel outside the viewport is left
  EXPECT_EQ(Count(surface, Black), kSurfaceWidth * kSurfaceHeight - 1);
}

TEST_F(SurfaceTest, ClearViewBlacksOnlyTheViewport) {
  Playfield();
  surface.SetView(0, 300, Surface::MaxX, Surface::MaxY, false);
  surface.ClearView();
  EXPECT_EQ(surface.Pixel(20, 299), Blue);
  EXPECT_EQ(surface.Pixel(320, 299), Red);
  EXPECT_EQ(surface.Pixel(320, 300), Black);
  EXPECT_EQ(surface.Pixel(639, 349), Black);
  EXPECT_EQ(Count(surface, Black), kSurfaceWidth * 50);
}

// --- Fills -----------------------------------------------------------------------------------

TEST_F(SurfaceTest, FillBarIncludesItsEdges) {
  surface.SetFill(Solid, Magenta);
  surface.FillBar(30, 20, 10, 10);  // corners in either order
  EXPECT_EQ(Count(surface, Magenta), 21 * 11);
  EXPECT_EQ(InkBox(surface).left, 10);
  EXPECT_EQ(InkBox(surface).bottom, 20);
}

TEST_F(SurfaceTest, DotFillRowsFollowTheScreen) {
  Scramble();
  surface.SetView(3, 5, 300, 300, false);  // the pattern stays tied to absolute pixels
  surface.SetFill(DotFill, LightGray);
  surface.FillBar(0, 0, 31, 15);
  const uint8_t rows[4] = {0x88, 0x00, 0x22, 0x00};
  for (int y = 5; y <= 20; ++y) {
    for (int x = 3; x <= 34; ++x) {
      const bool set = (rows[y % 4] >> (7 - x % 8) & 1) != 0;
      ASSERT_EQ(surface.Pixel(x, y), set ? LightGray : Black) << x << "," << y;
    }
  }
}

TEST_F(SurfaceTest, FloodFillStopsAtTheBorderAndLeaksThroughNoDiagonal) {
  surface.SetFill(Solid, Red);
  surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  // A diamond of diagonal Blue lines: its sides touch only corner to corner.
  surface.SetColour(Blue);
  surface.DrawLine(200, 100, 300, 200);
  surface.DrawLine(300, 200, 200, 300);
  surface.DrawLine(200, 300, 100, 200);
  surface.DrawLine(100, 200, 200, 100);
  const int borderCount = Count(surface, Blue);

  surface.SetFill(Solid, Green);
  surface.FloodFill(200, 200, Blue);

  EXPECT_EQ(Count(surface, Blue), borderCount);
  EXPECT_EQ(surface.Pixel(200, 101), Green);
  EXPECT_EQ(surface.Pixel(200, 99), Red);
  EXPECT_EQ(surface.Pixel(101, 200), Green);
  EXPECT_EQ(surface.Pixel(99, 200), Red);
  // Every Green pixel lies strictly inside the diamond, and every inside pixel is Green.
  for (int y = 100; y <= 300; ++y) {
    for (int x = 100; x <= 300; ++x) {
      const int d = std::abs(x - 200) + std::abs(y - 200);
      if (d < 100) {
        ASSERT_EQ(surface.Pixel(x, y), Green) << x << "," << y;
      }
      if (d > 100) {
        ASSERT_EQ(surface.Pixel(x, y), Red) << x << "," << y;
      }
    }
  }
}

TEST_F(SurfaceTest, FloodFillPaintsOverPixelsAlreadyInTheFillColour) {
  Playfield();
  // A White line splits the red area; the seed sits on it, as a capture's marked seed does.
  surface.SetColour(White);
  surface.DrawLine(300, 30, 300, 321);
  surface.PlotPixel(100, 100, White);
  surface.SetFill(Solid, White);
  surface.FloodFill(300, 200, Blue);
  EXPECT_EQ(Count(surface, White), 561 * 292);
  EXPECT_EQ(Count(surface, Red), 0);
}

TEST_F(SurfaceTest, DotFillInsideABlackBorderFillsTheWholeInside) {
  // The shadow disc: Black between the dots is the border colour too.
  surface.SetFill(Solid, Blue);
  surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  surface.SetColour(Black);
  surface.DrawCircle(335, 165, 80);
  surface.SetFill(DotFill, LightGray);
  surface.FloodFill(328, 163, Black);
  // Inside the circle the pattern holds everywhere, so nothing Blue is left in there.
  for (int y = 165 - 55; y <= 165 + 55; ++y) {
    for (int x = 335 - 70; x <= 335 + 70; ++x) {
      const double nx = (x - 335) / 80.0, ny = (y - 165) / 62.0;
      if (nx * nx + ny * ny > 0.9) continue;
      const bool set = (std::array<int, 4>{0x88, 0, 0x22, 0}[y % 4] >> (7 - x % 8) & 1) != 0;
      ASSERT_EQ(surface.Pixel(x, y), set ? LightGray : Black) << x << "," << y;
    }
  }
  EXPECT_EQ(surface.Pixel(335, 60), Blue);
  EXPECT_EQ(surface.Pixel(335 + 90, 165), Blue);
}

// Against a plain breadth-first search on rough pictures: every reachable pixel painted, no other.
TEST_F(SurfaceTest, FloodFillPaintsExactlyTheReachablePixels) {
  // Walls of 15 and 30 percent leave most pixels connected; at 40 percent the pockets are small.
  for (int density : {15, 30, 40}) {
    uint32_t seed = 12345u + static_cast<uint32_t>(density);
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < kSurfaceHeight; ++y) {
      for (int x = 0; x < kSurfaceWidth; ++x) {
        // Blue walls, and among the rest White pixels that the White fill must not stop at.
        const int r = static_cast<int>(next() % 100);
        surface.PlotPixel(x, y, r < density ? Blue : r < density + 10 ? White : Red);
      }
    }
    surface.PlotPixel(320, 175, Red);
    const auto before = surface.Pixels();

    std::vector<uint8_t> reached(before.size());
    std::vector<int> queue{175 * kSurfaceWidth + 320};
    reached[queue[0]] = 1;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const int x = queue[i] % kSurfaceWidth, y = queue[i] / kSurfaceWidth;
      for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
        if (nx < 0 || ny < 0 || nx >= kSurfaceWidth || ny >= kSurfaceHeight) continue;
        const int n = ny * kSurfaceWidth + nx;
        if (reached[n] || before[n] == Blue) continue;
        reached[n] = 1;
        queue.push_back(n);
      }
    }

    surface.SetFill(Solid, White);
    surface.FloodFill(320, 175, Blue);
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(int{surface.Pixels()[i]}, reached[i] ? int{White} : int{before[i]})
          << "density " << density << " at " << i % kSurfaceWidth << "," << i / kSurfaceWidth;
    }
    if (density <= 30) {
      EXPECT_GT(queue.size(), 100000u) << density;
    }
  }
}

TEST_F(SurfaceTest, FloodFillCoversTheWholeSurface) {
  for (auto [x, y] : {std::pair{320, 175}, {0, 0}, {639, 349}}) {
    surface.EnterGraphicsMode(1);
    surface.PlotPixel(10, 10, Yellow);
    surface.SetFill(Solid, Green);
    surface.FloodFill(x, y, Blue);
    EXPECT_EQ(Count(surface, Green), kSurfaceWidth * kSurfaceHeight) << x << "," << y;
  }
}

TEST_F(SurfaceTest, FloodFillFromOutsideOrOnTheBorderPaintsNothing) {
  Playfield();
  const auto before = surface.Pixels();
  surface.SetFill(Solid, Green);
  for (auto [x, y] : {std::pair{-1, 100}, {640, 100}, {100, -1}, {100, 350}, {10, 10}}) {
    surface.FloodFill(x, y, Blue);
    EXPECT_EQ(surface.Pixels(), before) << x << "," << y;
  }
}

TEST_F(SurfaceTest, FloodFillSeedIsRelativeToTheViewport) {
  Playfield();
  surface.SetView(40, 30, 600, 321, false);
  surface.SetFill(Solid, Cyan);
  surface.FloodFill(0, 0, Blue);
  EXPECT_EQ(Count(surface, Cyan), 561 * 292);
}

TEST_F(SurfaceTest, FloodFillWithClippingStaysInsideTheViewport) {
  Playfield();
  // A wall that splits the viewport's rows; the two sides meet only below the viewport.
  surface.SetColour(Blue);
  surface.DrawLine(200, 30, 200, 250);
  surface.SetView(100, 50, 300, 200, true);
  surface.SetFill(Solid, Green);
  surface.FloodFill(50, 50, Blue);
  EXPECT_EQ(Count(surface, Green), 100 * 151);
  EXPECT_EQ(surface.Pixel(100, 50), Green);
  EXPECT_EQ(surface.Pixel(199, 200), Green);
  EXPECT_EQ(surface.Pixel(99, 100), Red);
  EXPECT_EQ(surface.Pixel(150, 201), Red);
  EXPECT_EQ(surface.Pixel(201, 100), Red);

  // Unclipped, a fill over the same rows goes round the wall, over what the last one painted.
  surface.SetView(100, 50, 300, 200, false);
  surface.SetFill(Solid, Magenta);
  surface.FloodFill(150, 50, Blue);
  EXPECT_EQ(Count(surface, Magenta), 561 * 292 - 221);
  EXPECT_EQ(Count(surface, Green), 0);
}

// --- Circles ---------------------------------------------------------------------------------

TEST_F(SurfaceTest, CircleIsWiderThanTallAndClosed) {
  surface.SetColour(Red);
  surface.DrawCircle(325, 160, 40);
  const Box b = InkBox(surface);
  EXPECT_EQ(b.right - b.left, 80);
  EXPECT_NEAR(b.bottom - b.top, 62, 2);
  EXPECT_EQ(b.left, 285);

  // Closed at every radius: a fill inside never reaches the outside.
  for (int r : {1, 2, 3, 5, 10, 17, 40, 80, 150}) {
    surface.EnterGraphicsMode(1);
    surface.SetColour(Red);
    surface.DrawCircle(320, 175, r);
    const int outline = Count(surface, Red);
    surface.SetFill(Solid, White);
    surface.FloodFill(320, 175, Red);
    EXPECT_EQ(surface.Pixel(0, 0), Black) << r;
    EXPECT_EQ(Count(surface, Red), outline) << r;
    EXPECT_GT(Count(surface, White), 0) << r;
  }
}

// --- Saved images ----------------------------------------------------------------------------

TEST_F(SurfaceTest, SaveAndRestoreRoundTrip) {
  Scramble();
  const auto before = surface.Pixels();
  std::vector<uint8_t> saved(surface.SaveSize(100, 50, 220, 90));
  surface.SaveImage(100, 50, 220, 90, saved);
  EXPECT_EQ(saved.size(), surface.SaveSize(100, 50, 220, 90));

  surface.SetFill(Solid, Black);
  surface.FillBar(90, 40, 240, 100);
  surface.RestoreImage(100, 50, saved);
  for (int y = 50; y <= 90; ++y)
    for (int x = 100; x <= 220; ++x) ASSERT_EQ(surface.Pixel(x, y), before[y * kSurfaceWidth + x]);
  EXPECT_EQ(surface.Pixel(99, 50), Black);
  EXPECT_EQ(surface.Pixel(221, 90), Black);
  EXPECT_EQ(surface.Pixel(100, 91), Black);

  // Elsewhere, with its top left at the given point, and unchanged by the write mode.
  surface.SetDrawMode(Xor);
  surface.RestoreImage(400, 200, saved);
  for (int y = 0; y <= 40; ++y)
    for (int x = 0; x <= 120; ++x)
      ASSERT_EQ(surface.Pixel(400 + x, 200 + y), before[(50 + y) * kSurfaceWidth + 100 + x]);

  // Partly off the surface: what lands on it is right, the rest is dropped.
  surface.RestoreImage(600, 330, saved);
  EXPECT_EQ(surface.Pixel(639, 349), before[(50 + 19) * kSurfaceWidth + 100 + 39]);
}

// --- Text --------------------------------------------------------------------------------------

TEST_F(SurfaceTest, BitmapTextIsTheGlyphTimesTheSize) {
  surface.SetFont(FontBitmap, Horizontal, 1);
  surface.DrawText(10, 10, "H");
  const auto one = PixelsOf(surface, White);
  ASSERT_FALSE(one.empty());
  EXPECT_GE(InkBox(surface).left, 10);
  EXPECT_LE(InkBox(surface).right, 17);

  surface.EnterGraphicsMode(1);
  surface.SetFont(FontBitmap, Horizontal, 3);
  EXPECT_EQ(surface.TextWidth("HH"), 48);
  EXPECT_EQ(surface.TextHeight(), 24);
  surface.DrawText(100, 100, "H");
  std::set<std::pair<int, int>> expected;
  for (auto [x, y] : one)
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        expected.insert({100 + (x - 10) * 3 + dx, 100 + (y - 10) * 3 + dy});
  EXPECT_EQ(PixelsOf(surface, White), expected);
}

// Code page 437's letters from 128 up have their own glyphs in the 8x8 face: "José" is the
// four glyphs, the last one é (130), not a blank.
TEST_F(SurfaceTest, BitmapTextDrawsLettersAbove127WithTheirGlyphs) {
  surface.SetFont(FontBitmap, Horizontal, 1);
  const std::string name = "Jos\x82";
  surface.DrawText(20, 30, name);
  std::set<std::pair<int, int>> expected;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const uint8_t* rows = fonts::kBitmap8x8[static_cast<unsigned char>(name[i])];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (rows[y] >> (7 - x) & 1) expected.insert({20 + 8 * static_cast<int>(i) + x, 30 + y});
  }
  const auto drawn = PixelsOf(surface, White);
  EXPECT_EQ(drawn, expected);
  int lastCell = 0;
  for (auto [x, y] : drawn) lastCell += x >= 44 ? 1 : 0;
  EXPECT_GT(lastCell, 10) << "the e with its accent is drawn";
}

// The 8x8 face has a glyph for every code of the code page from 128 to 254 (255 is the
// no-break space), the few symbols the console font lacks included.
TEST(BitmapFace, CoversTheWholeCodePage) {
  for (int code = 33; code <= 254; ++code) {
    if (code == 127) continue;
    const uint8_t* rows = fonts::kBitmap8x8[code];
    EXPECT_TRUE(std::any_of(rows, rows + 8, [](uint8_t r) { return r != 0; })) << code;
  }
  for (int code : {0, 31, 32, 127, 255}) {
    const uint8_t* rows = fonts::kBitmap8x8[code];
    EXPECT_TRUE(std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0; })) << code;
  }
}

// The glyphs sit at their code page 437 codes: a small letter with an accent above is its plain
// letter's glyph, rows 2 to 7, under an accent in rows 0 and 1 where the plain letter has none.
TEST(BitmapFace, AccentedSmallLettersAreTheirLettersUnderAnAccent) {
  const struct {
    int code;
    char letter;
  } cases[] = {{130, 'e'}, {138, 'e'}, {136, 'e'}, {133, 'a'}, {160, 'a'}, {131, 'a'},
               {147, 'o'}, {149, 'o'}, {162, 'o'}, {151, 'u'}, {163, 'u'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const uint8_t* accented = fonts::kBitmap8x8[c.code];
    const uint8_t* plain = fonts::kBitmap8x8[static_cast<unsigned char>(c.letter)];
    for (int row = 2; row < 8; ++row) EXPECT_EQ(accented[row], plain[row]) << "row " << row;
    EXPECT_EQ(plain[0] | plain[1], 0);
    EXPECT_NE(accented[0] | accented[1], 0);
  }
}

TEST_F(SurfaceTest, VerticalTextReadsUpwards) {
  // Bitmap: the first letter at the bottom of the box, each glyph turned a quarter left.
  surface.SetFont(FontBitmap, Horizontal, 1);
  surface.DrawText(0, 0, "L");
  const auto flat = PixelsOf(surface, White);
  surface.EnterGraphicsMode(1);
  surface.SetFont(FontBitmap, Vertical, 1);
  surface.DrawText(200, 100, "L ");
  std::set<std::pair<int, int>> turned;
  for (auto [x, y] : flat) turned.insert({200 + y, 100 + 15 - x});
  EXPECT_EQ(PixelsOf(surface, White), turned);

  // Stroke: within the box from (x, y), the first letter lowest, the letters' tops to the left.
  for (Font f : {FontTriplex, FontSmall, FontSans, FontGothic}) {
    surface.EnterGraphicsMode(1);
    surface.SetFont(f, Vertical, 2);
    const int length = surface.TextWidth("T    ");
    surface.DrawText(300, 50, "T    ");
    const Box b = InkBox(surface);
    ASSERT_FALSE(b.Empty());
    EXPECT_GE(b.left, 300);
    EXPECT_LE(b.right, 300 + surface.TextHeight());
    EXPECT_GT(b.top, 50 + length / 2);  // the T is in the lower half
    EXPECT_LE(b.bottom, 50 + length);
    // The T's bar is its top: the column holding the most ink is on the left.
    int best = 0, bestX = 0;
    for (int x = b.left; x <= b.right; ++x) {
      int n = 0;
      for (int y = b.top; y <= b.bottom; ++y) n += surface.Pixel(x, y) == White;
      if (n > best) best = n, bestX = x;
    }
    EXPECT_LT(bestX, (b.left + b.right) / 2) << f;
  }
}

TEST_F(SurfaceTest, StrokeTextSitsOnItsBaselineBelowTheGivenTop) {
  for (int size : {1, 2, 3, 4}) {
    surface.EnterGraphicsMode(1);
    surface.SetFont(FontTriplex, Horizontal, size);
    surface.DrawText(50, 100, "H");
    const Box b = InkBox(surface);
    const int box = surface.TextHeight();  // 32 font units
    // Capitals run from font y -12 to the baseline at +9: 4 and 25 of the 32 units below the top.
    EXPECT_NEAR(b.top - 100, box * 4 / 32, 1) << size;
    EXPECT_NEAR(b.bottom - 100, box * 25 / 32, 1) << size;
    EXPECT_LE(b.right, 50 + surface.TextWidth("H"));
  }
}

TEST_F(SurfaceTest, StrokeTextIsThinLinesInTheCurrentColourInCopy) {
  surface.SetDrawMode(Xor);
  surface.SetColour(Yellow);
  surface.SetFont(FontSmall, Horizontal, 5);
  surface.DrawText(20, 20, "LIVES :");
  surface.DrawText(20, 20, "LIVES :");  // drawn twice, still there: text ignores Xor
  EXPECT_GT(Count(surface, Yellow), 30);
  EXPECT_EQ(Count(surface, Yellow) + Count(surface, Black), kSurfaceWidth * kSurfaceHeight);
}

// The stroke faces have no accented letters: each is drawn as its plain letter, the sharp s
// and the ligatures as two letters, and a code with no letter to stand for as a blank.
TEST_F(SurfaceTest, StrokeTextDrawsLettersAbove127Unaccented) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"Jos\x82", "Jose"},       {"\x8Erger", "Arger"}, {"M\x81ller", "Muller"},
      {"Espa\xA4ol", "Espanol"}, {"\x80\x87", "Cc"},    {"Wei\xE1", "Weiss"},
      {"\x92\x91", "AEae"},      {"X\xCDY", "X Y"},
  };
  for (Font font : {FontTriplex, FontSmall}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.plain) + " in face " + std::to_string(font));
      surface.EnterGraphicsMode(1);
      surface.SetFont(font, Horizontal, 2);
      surface.DrawText(30, 40, c.text);
      const auto drawn = PixelsOf(surface, White);
      const int width = surface.TextWidth(c.text);
      surface.EnterGraphicsMode(1);
      surface.SetFont(font, Horizontal, 2);
      surface.DrawText(30, 40, c.plain);
      EXPECT_EQ(drawn, PixelsOf(surface, White));
      EXPECT_EQ(width, surface.TextWidth(c.plain));
    }
  }
}

// The sharp s takes two letters only where they fit the text's capacity; a name that would run
// past it keeps one letter for each.
TEST_F(SurfaceTest, SharpSIsTwoLettersOnlyWhereTheyFit) {
  const struct {
    const char* text;
    std::size_t capacity;
    const char* plain;
  } cases[] = {
      {"Gie\xE1kanne", 15, "Giesskanne"},
      {"ABCDEFGHIJKLMN\xE1", 15, "ABCDEFGHIJKLMNs"},
      {"ABCDEFGHIJKLMN\xE1", 16, "ABCDEFGHIJKLMNss"},
      {"ABCDEFGHIJKLM\xE1\xE1", 16, "ABCDEFGHIJKLMss"},
      {"ABCDEFGHIJKLM\xE1\xE1", 17, "ABCDEFGHIJKLMssss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    surface.EnterGraphicsMode(1);
    surface.SetFont(FontTriplex, Horizontal, 1);
    surface.DrawText(40, 0, c.text, c.capacity);
    const auto drawn = PixelsOf(surface, White);
    const int width = surface.TextWidth(c.text, c.capacity);
    surface.EnterGraphicsMode(1);
    surface.SetFont(FontTriplex, Horizontal, 1);
    surface.DrawText(40, 0, c.plain);
    EXPECT_EQ(drawn, PixelsOf(surface, White));
    EXPECT_EQ(width, surface.TextWidth(c.plain));
  }
}

// Where the game's texts must fit. Each is drawn with its Black shadow at (+2, +1), as the game
// draws them, on a blank surface; the ink (shadow included) must stay inside the limits.
struct Fit {
  Font font;
  TextDirection direction;
  int size;
  const char* text;
  int x, y;
  int maxRight, maxBottom;  // exclusive limits for the ink
  int minLeft = 0, minTop = 0;
};

void PrintTo(const Fit& f, std::ostream* os) {
  *os << '"' << f.text << "\" at " << f.x << "," << f.y;
}

class TextFitTest : public SurfaceTest, public ::testing::WithParamInterface<Fit> {};

TEST_P(TextFitTest, FitsItsPlace) {
  const Fit& f = GetParam();
  surface.SetFont(f.font, f.direction, f.size);
  surface.SetColour(White);
  surface.DrawText(f.x + 2, f.y + 1, f.text);
  surface.DrawText(f.x, f.y, f.text);
  const Box b = InkBox(surface);
  ASSERT_FALSE(b.Empty());
  EXPECT_LT(b.right, f.maxRight) << f.text;
  EXPECT_LT(b.bottom, f.maxBottom) << f.text;
  EXPECT_GE(b.left, f.minLeft) << f.text;
  EXPECT_GE(b.top, f.minTop) << f.text;
  if (f.direction == Horizontal) {
    EXPECT_LT(f.x + surface.TextWidth(f.text), f.maxRight) << f.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    GameTexts, TextFitTest,
    ::testing::Values(
        // Top HUD strip, rows 0-29: label, then the number at 370 or 560.
        Fit{FontTriplex, Horizontal, 1, "HIGH SCORE :", 240, 0, 370, 30},
        Fit{FontTriplex, Horizontal, 1, "SCORE :", 480, 0, 560, 30},
        Fit{FontTriplex, Horizontal, 1, "99999", 560, 0, 640, 30},
        Fit{FontTriplex, Horizontal, 1, "WWWWWWWWWWWWWWW", 40, 0, 240, 30},
        // Bottom strip: coverage and its label stay on the surface, inside rows 322-349.
        Fit{FontTriplex, Horizontal, 1, "% CLEARED", 500, 330, 640, 350, 0, 322},
        Fit{FontTriplex, Horizontal, 1, "99", 475, 330, 500, 350, 0, 322},
        Fit{FontSmall, Horizontal, 5, "LIVES :", 40, 335, 95, 350, 0, 335},
        Fit{FontSmall, Horizontal, 5, "LEVEL :", 140, 335, 200, 350, 0, 335},
        Fit{FontSmall, Horizontal, 5, "SPEED :", 240, 335, 300, 350, 0, 335},
        Fit{FontSmall, Horizontal, 5, "12", 95, 335, 140, 350, 0, 335},
        // The side strips: x 0-39 and 601-639.
        Fit{FontSmall, Vertical, 4, "Press ESC to Quit", 5, 110, 40, 350, 0, 110},
        Fit{FontSmall, Vertical, 4, "Press ESC to Quit", 625, 110, 640, 350, 601, 110},
        // The level-end panel (110,80)-(555,240) and its neighbours on the same line.
        Fit{FontTriplex, Horizontal, 2, "Press any key to begin level", 170, 180, 470, 240},
        Fit{FontTriplex, Horizontal, 2, "Press any key for", 170, 180, 360, 240},
        Fit{FontTriplex, Horizontal, 2, "You have completed level", 170, 150, 440, 240},
        Fit{FontTriplex, Horizontal, 2, "You have completed the game", 180, 170, 555, 240},
        Fit{FontTriplex, Horizontal, 2, "Would you like to play again?", 190, 110, 555, 240},
        Fit{FontTriplex, Horizontal, 4, "YOUR BONUS:", 185, 145, 395, 240},
        Fit{FontTriplex, Vertical, 1, "1000 BONUS", 120, 100, 555, 240, 110, 80},
        Fit{FontTriplex, Horizontal, 2, "C A L C U L A T I N G  S P E E D", 150, 240, 640, 350}));

// "DOUBLE" in the larger size fills the gap of eleven blanks in the line below it.
TEST_F(SurfaceTest, DoubleFitsTheGapInGetReadyLine) {
  surface.SetFont(FontTriplex, Horizontal, 3);
  const char* line = "GET READY TO           YOUR FUN";
  surface.DrawText(136, 281, line);
  surface.DrawText(134, 280, line);
  // The widest run of empty columns inside the line's ink is the gap.
  const Box b = InkBox(surface);
  int gapStart = 0, gapEnd = 0, runStart = -1;
  for (int x = b.left; x <= b.right + 1; ++x) {
    bool empty = true;
    for (int y = b.top; y <= b.bottom && empty; ++y) empty = surface.Pixel(x, y) == Black;
    if (empty && x <= b.right) {
      if (runStart < 0) runStart = x;
    } else if (runStart >= 0) {
      if (x - runStart > gapEnd - gapStart) gapStart = runStart, gapEnd = x;
      runStart = -1;
    }
  }

  surface.EnterGraphicsMode(1);
  surface.SetFont(FontTriplex, Horizontal, 4);
  surface.DrawText(311, 276, "DOUBLE");
  surface.DrawText(309, 275, "DOUBLE");
  const Box d = InkBox(surface);
  EXPECT_GE(d.left, gapStart);
  EXPECT_LT(d.right, gapEnd);
  // Just room: the word fills the gap, with no more than a letter's width to spare.
  EXPECT_LT(d.left - gapStart, 15);
  EXPECT_LT(gapEnd - d.right, 15);
}

}  // namespace
}  // namespace zorbik

namespace zorbik {
namespace {

// The display compares only the tiles whose write counts moved, so every way of drawing must
// count each tile whose pixels it changed; a tile it missed would never reach the window.
TEST(SurfaceTileWritesTest, EveryDrawingCountsTheTilesItChanged) {
  struct Case {
    const char* name;
    void (*draw)(Surface&);
  };
  const Case cases[] = {
      {"a pixel", [](Surface& s) { s.PlotPixel(5, 300, White); }},
      {"a thin steep line", [](Surface& s) { s.DrawLine(100, 20, 110, 200); }},
      {"a thick line",
       [](Surface& s) {
         s.SetPen(0, 0, 3);
         s.DrawLine(10, 100, 600, 140);
       }},
      {"a line in a view",
       [](Surface& s) {
         s.SetView(50, 60, 400, 300, true);
         s.DrawLine(0, 0, 300, 200);
       }},
      {"an Xor line",
       [](Surface& s) {
         s.SetDrawMode(Xor);
         s.DrawLine(320, 0, 0, 349);
       }},
      {"a rectangle", [](Surface& s) { s.DrawRectangle(30, 40, 200, 90); }},
      {"a circle", [](Surface& s) { s.DrawCircle(320, 175, 80); }},
      {"a bar",
       [](Surface& s) {
         s.SetFill(Solid, Red);
         s.FillBar(0, 0, 639, 349);
       }},
      {"a dotted bar",
       [](Surface& s) {
         s.SetFill(DotFill, Blue);
         s.FillBar(10, 10, 100, 100);
       }},
      {"a flood fill",
       [](Surface& s) {
         s.DrawRectangle(100, 100, 300, 250);
         s.SetFill(Solid, Green);
         s.FloodFill(200, 200, White);
       }},
      {"stroke text",
       [](Surface& s) {
         s.SetFont(FontTriplex, Horizontal, 3);
         s.DrawText(20, 200, "Zorbik");
       }},
      {"bitmap text",
       [](Surface& s) {
         s.SetFont(FontBitmap, Horizontal, 2);
         s.DrawText(20, 330, "ZORBIK");
       }},
      {"a view cleared",
       [](Surface& s) {
         s.SetView(0, 0, 639, 349, true);
         s.ClearView();
       }},
      {"an image put back",
       [](Surface& s) {
         std::vector<uint8_t> image;
         s.SaveImage(0, 0, 63, 20, image);
         s.RestoreImage(300, 320, image);
       }},
      {"graphics opened again", [](Surface& s) { s.EnterGraphicsMode(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s([] {});
    s.EnterGraphicsMode(1);
    s.SetColour(White);
    // Something on every row, so clearing and opening again change every row.
    for (int y = 0; y < kSurfaceHeight; ++y) s.PlotPixel((y * 7) % kSurfaceWidth, y, 1 + y % 15);
    const auto pixels = s.Pixels();
    const auto counts = s.TileWrites();
    c.draw(s);
    std::set<std::size_t> changed;
    for (int y = 0; y < kSurfaceHeight; ++y) {
      for (int x = 0; x < kSurfaceWidth; ++x) {
        const auto at = static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x);
        if (pixels[at] != s.Pixels()[at]) changed.insert(TileAt(x, y));
      }
    }
    // The changed tiles' bounding box, a tile wider all round.
    int left = kTileColumns, right = -1, top = kTileRows, bottom = -1;
    for (const std::size_t t : changed) {
      const int column = static_cast<int>(t) % kTileColumns,
                row = static_cast<int>(t) / kTileColumns;
      left = std::min(left, column - 1), right = std::max(right, column + 1);
      top = std::min(top, row - 1), bottom = std::max(bottom, row + 1);
    }
    std::size_t uncounted = 0, outside = 0;
    for (std::size_t t = 0; t < kTileCount; ++t) {
      const bool moved = s.TileWrites()[t] != counts[t];
      const int column = static_cast<int>(t) % kTileColumns,
                row = static_cast<int>(t) / kTileColumns;
      uncounted += changed.count(t) != 0 && !moved;
      outside += moved && (column < left || column > right || row < top || row > bottom);
    }
    EXPECT_GT(changed.size(), 0u) << "the case draws nothing";
    // Nor does it count tiles far from what it drew: counting every tile would pass the check
    // above and leave the display comparing the whole picture.
    EXPECT_EQ(outside, 0u) << "tiles counted away from the drawing";
    EXPECT_EQ(uncounted, 0);
  }
}

}  // namespace
}  // namespace zorbik
