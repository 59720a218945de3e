/*
 * Checks the finished playfield by its pixels, by the colour probe and by the tones heard while it
 * was drawn. Each test runs DrawPlayfield to its end and then looks at the surface or at what the
 * machine recorded. The finished picture cannot show the rise, so a machine that samples the
 * surface at each retrace wait notes it during the drawing.
 */
#include "play/playfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "game_fixture.h"
#include "pc/palette.h"

namespace zorbik {
namespace {

// All four limits belong to the red area, so it spans 561 by 292 pixels: 40, 30 is Red and 39, 30
// is Blue.
int FreshColour(int x, int y) {
  return x >= 40 && x <= 600 && y >= 30 && y <= 321 ? Red : Blue;
}

struct ProbeCase {
  int x, y, colour;
};

TEST(Playfield, FreshFieldHasItsRedAreaInsideTheBlueFrame) {
  GameFixture f;
  DrawPlayfield(f.game);
  const ProbeCase cases[] = {{40, 30, Red},    {600, 30, Red},  {40, 321, Red},  {600, 321, Red},
                             {39, 30, Blue},   {601, 30, Blue}, {40, 29, Blue},  {40, 322, Blue},
                             {320, 327, Blue}, {0, 0, Blue},    {639, 349, Blue}};
  for (const ProbeCase& c : cases) {
    EXPECT_EQ(ColourProbe(f.game, c.x, c.y), c.colour) << "at (" << c.x << ", " << c.y << ")";
  }
}

TEST(Playfield, ReplacesEveryPixelOfWhatWasThere) {
  GameFixture f;
  Surface& s = f.surface;
  s.SetFill(Solid, White);
  s.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  s.SetColour(Green);
  s.DrawLine(0, 0, Surface::MaxX, Surface::MaxY);
  s.SetFill(Solid, Magenta);
  s.FillBar(100, 100, 300, 200);
  s.SetView(50, 60, 200, 200, true);  // the field is drawn whatever view was left set

  DrawPlayfield(f.game);

  int wrong = 0;
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      if (f.surface.Pixel(x, y) != FreshColour(x, y)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Playfield, ProbeIgnoresViewColourAndWriteModeAndAnswersBlueOffTheSurface) {
  GameFixture f;
  DrawPlayfield(f.game);
  f.surface.SetView(100, 100, 200, 200, true);
  f.surface.SetDrawMode(Xor);
  f.surface.SetColour(Yellow);
  EXPECT_EQ(ColourProbe(f.game, 40, 30), Red);
  // Adding the view's corner to this point would give 139, 130, which is Red, so Blue shows that
  // the probe takes surface coordinates.
  EXPECT_EQ(ColourProbe(f.game, 39, 30), Blue);
  const ProbeCase offSurface[] = {{-1, 100, Blue}, {-80, 100, Blue}, {640, 100, Blue},
                                  {700, 5, Blue},  {320, -1, Blue},  {320, 350, Blue}};
  for (const ProbeCase& c : offSurface) {
    EXPECT_EQ(ColourProbe(f.game, c.x, c.y), c.colour) << "at (" << c.x << ", " << c.y << ")";
  }
  EXPECT_EQ(ColourProbe(f.game, 320, 200), Red);  // reading changed nothing
  EXPECT_EQ(f.surface.Pixel(320, 200), Red);
}

// A machine that notes, at every published frame, how far down the rising field still is.
class RiseWatch : public HeadlessMachine {
 public:
  const Surface* watched = nullptr;
  std::vector<int> tops;

  // Samples before handing on to the base, so the count describes the surface as the drawing left
  // it. It runs down over White only, so the surface must be filled with White first; a wholly
  // White column gives kSurfaceHeight.
  void WaitRetrace() override {
    int top = 0;
    while (top < kSurfaceHeight && watched->Pixel(320, top) == White) ++top;
    tops.push_back(top);
    HeadlessMachine::WaitRetrace();
  }
};

// Members are built in the order written: the console needs the machine, the surface's callback
// the console, and the game all three.
struct RiseFixture {
  RiseWatch machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
  RiseFixture() {
    machine.Attach(surface, console);
    surface.OpenGraphics(kGraphicsDriver, 1);
    machine.watched = &surface;
  }
};

TEST(Playfield, RisesTenPixelsAFrameInThirtyOnePublishedFrames) {
  RiseFixture f;
  f.surface.SetFill(Solid, White);
  f.surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  const int64_t before = f.machine.RetraceCount();

  DrawPlayfield(f.game);

  EXPECT_EQ(f.machine.RetraceCount() - before, 31);
  std::vector<int> expected;
  for (int top = 300; top >= 0; top -= 10) expected.push_back(top);
  EXPECT_EQ(f.machine.tops, expected);
  // The old picture stays above the rising field until the field covers it.
  EXPECT_EQ(f.machine.LastFrame().pixels[0], Blue);
}

class PlayfieldRumble : public ::testing::TestWithParam<bool> {};

TEST_P(PlayfieldRumble, FallsFrom120HzTo20HzAndEndsSilentWhateverTheSoundSetting) {
  GameFixture f;
  f.game.SoundOff = GetParam();
  f.machine.ClearTones();

  DrawPlayfield(f.game);

  std::vector<int> heard;
  for (const ToneRecord& t : f.machine.Tones()) heard.push_back(t.hz);
  std::vector<int> expected;
  // Step 30 gives 120 Hz and step 5 gives 20 Hz: 26 tones for 31 frames.
  for (int k = 30; k >= 5; --k) expected.push_back(4 * k);  // 16 Hz and below leave 20 Hz on
  EXPECT_EQ(heard, expected);
  ASSERT_FALSE(f.machine.Tones().empty());
  EXPECT_NE(f.machine.Tones().back().endMs, -1);
  EXPECT_EQ(f.machine.CurrentTone(), 0);
  // The last audible tone carries on through the five frames whose tones are too low to hear.
  const ToneRecord& last = f.machine.Tones().back();
  const ToneRecord& before = f.machine.Tones()[f.machine.Tones().size() - 2];
  // The last tone lasts its own frame and five more, hence the factor 6; a 1 ms rounding of the
  // shorter tone grows by the same factor, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(last.endMs - last.startMs),
              6.0 * static_cast<double>(before.endMs - before.startMs), 6.0);
}

INSTANTIATE_TEST_SUITE_P(SoundOnAndOff, PlayfieldRumble, ::testing::Values(false, true));

}  // namespace
}  // namespace zorbik
