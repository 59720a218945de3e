/*
 * Draws on a headless Surface or Console and checks what FrameHandover then gives to the side that
 * shows the picture. Publish answers whether there was anything new, Take collects what was
 * published, and Front and ChangedTiles are looked at afterwards. ChangedTiles without a value
 * stands for the whole picture, while a value with no bits set means that nothing is left to
 * redraw.
 */
#include "desktop/frame_handover.h"

#include <gtest/gtest.h>

#include <string>

#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"

namespace zorbik {
namespace {

// The order of the members matters: console is built on machine, and the surface's callback
// reaches console through this, so a Screen must stay where it was built.
struct Screen {
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.ShowBlankScreen(); }};
};

// Fills the whole surface with colour 1, so plotting colour 1 later changes nothing and plotting
// another colour does.
void OpenPlayfield(Surface& s) {
  s.OpenGraphics(kGraphicsDriver, 1);
  s.SetFill(Solid, 1);
  s.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
}

TileMask Tiles(std::initializer_list<std::size_t> tiles) {
  TileMask m;
  for (const std::size_t t : tiles) m.set(t);
  return m;
}

// What a graphics frame hands over: the first all of it, then only the tiles whose pixels
// changed, gathered over the frames taken before a present.
TEST(FrameHandoverTest, GraphicsHandOverOnlyTheTilesThatChanged) {
  Screen screen;
  FrameHandover h;
  OpenPlayfield(screen.surface);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  EXPECT_TRUE(h.Fresh());
  EXPECT_TRUE(h.Take().frame);
  EXPECT_FALSE(h.ChangedTiles().has_value()) << "the first frame is the whole picture";
  EXPECT_TRUE(h.Front().graphics);
  EXPECT_TRUE(h.Front().pixels == screen.surface.Pixels());
  h.Presented();

  // Drawn on but the same: nothing to hand over.
  screen.surface.PlotPixel(20, 20, 1);
  EXPECT_FALSE(h.Publish(screen.surface, screen.console));
  EXPECT_FALSE(h.Fresh());
  EXPECT_FALSE(h.Take().frame);

  screen.surface.PlotPixel(20, 20, 14);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  // The last pixel of the 640x350 surface, published before the earlier one was taken: the single
  // Take below must cover both tiles.
  screen.surface.PlotPixel(639, 349, 14);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  EXPECT_TRUE(h.Take().frame);
  ASSERT_TRUE(h.ChangedTiles().has_value());
  EXPECT_EQ(*h.ChangedTiles(), Tiles({TileAt(20, 20), TileAt(639, 349)}));
  EXPECT_TRUE(h.Front().pixels == screen.surface.Pixels());

  // Taken again before a present, the tiles add up; a present clears them.
  screen.surface.PlotPixel(300, 100, 14);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  EXPECT_TRUE(h.Take().frame);
  EXPECT_EQ(*h.ChangedTiles(), Tiles({TileAt(20, 20), TileAt(639, 349), TileAt(300, 100)}));
  h.Presented();
  EXPECT_EQ(*h.ChangedTiles(), TileMask{});
}

TEST(FrameHandoverTest, TextHandsOverItsCellsAndCursor) {
  Screen screen;
  FrameHandover h;
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  h.Take();
  EXPECT_FALSE(h.Publish(screen.surface, screen.console)) << "nothing new";
  screen.console.PutChars(3, 4, "Hi");
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  EXPECT_TRUE(h.Take().frame);
  EXPECT_FALSE(h.Front().graphics);
  EXPECT_TRUE(h.Front().cells == screen.console.Cells());
  // No cell changes here; the cursor alone must make a new frame.
  screen.console.SetCursorVisible(!screen.console.CursorVisible());
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  h.Take();
  EXPECT_EQ(h.Front().cursorVisible, screen.console.CursorVisible());
}

TEST(FrameHandoverTest, ASwitchBetweenTextAndGraphicsHandsOverTheWholePicture) {
  Screen screen;
  FrameHandover h;
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  h.Take();
  h.Presented();
  OpenPlayfield(screen.surface);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console));
  h.Take();
  EXPECT_FALSE(h.ChangedTiles().has_value());
  EXPECT_TRUE(h.Front().pixels == screen.surface.Pixels());
  // Another surface (the game's second page, say) is a whole picture too.
  h.Presented();
  Surface other;
  OpenPlayfield(other);
  // Apart from this pixel, other holds the same fill as the first surface. Comparing pixels alone
  // would give a single tile, so the missing value below shows that the change of surface counts.
  other.PlotPixel(1, 1, 3);
  ASSERT_TRUE(h.Publish(other, screen.console));
  h.Take();
  EXPECT_FALSE(h.ChangedTiles().has_value());
  EXPECT_TRUE(h.Front().pixels == other.Pixels());
}

TEST(FrameHandoverTest, UrgencyGoesWithTheFramesTakenTogether) {
  Screen screen;
  FrameHandover h;
  OpenPlayfield(screen.surface);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console, true));
  screen.surface.PlotPixel(5, 5, 2);
  // The later frame is not urgent, but it must not cancel the urgency of the one still waiting.
  ASSERT_TRUE(h.Publish(screen.surface, screen.console, false));
  const FrameHandover::Taken taken = h.Take();
  EXPECT_TRUE(taken.frame);
  EXPECT_TRUE(taken.urgent);
  screen.surface.PlotPixel(6, 5, 3);
  ASSERT_TRUE(h.Publish(screen.surface, screen.console, false));
  // The earlier Take used up the urgency, so it does not stick to later frames.
  EXPECT_FALSE(h.Take().urgent);
}

}  // namespace
}  // namespace zorbik
