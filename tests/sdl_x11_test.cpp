// The window put straight onto X11: what the X server shows must be the scaler's picture, pixel
// for pixel, after whole presents and after presents of changed tiles, through shared memory and
// over the connection, at window sizes that split the band differently.
//
// These need a real X server: tests/e2e/test_x11_picture.sh runs them under Xvfb with
// ZORBIK_X11_TESTS=1, which turns a missing display into a failure. Elsewhere they are skipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/sdl_window.h"
#include "pc/palette.h"
#include "pc/pause_overlay.h"
#include "pc/scaler.h"
#include "pc/text_render.h"

namespace zorbik {
namespace {

bool Required() {
  const char* v = std::getenv("ZORBIK_X11_TESTS");
  return v != nullptr && *v != '\0' && *v != '0';
}

class SdlX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (display == nullptr || *display == '\0' || (driver != nullptr && *driver != '\0')) {
      if (Required()) FAIL() << "no X display for the X11 tests";
      GTEST_SKIP() << "no X display (tests/e2e/test_x11_picture.sh runs these under Xvfb)";
    }
    // Windows opened by other tests may have left SDL's video on their invisible driver.
    SDL_Quit();
  }
  void TearDown() override { SDL_Quit(); }

  // A window put to by X11; one at a time, as a window on top of another hides its pixels.
  std::unique_ptr<SdlWindow> Open(int width, int height, bool sharedMemory = true) {
    auto window = std::make_unique<SdlWindow>();
    if (!window->Open(WindowOptions{.width = width,
                                    .height = height,
                                    .presenter = Presenter::X11,
                                    .sharedMemory = sharedMemory})) {
      ADD_FAILURE() << "no window";
      return nullptr;
    }
    EXPECT_TRUE(window->PutsToX11());
    EXPECT_EQ(window->X11SharedMemory(), sharedMemory);
    return window;
  }
};

// The picture our scaler makes of a canvas at that size, as 0xRRGGBB.
std::vector<uint32_t> Expected(const Raster& canvas, int width, int height) {
  WindowPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = uint32_t{kPalette[i].r} << 16 | uint32_t{kPalette[i].g} << 8 | kPalette[i].b;
  }
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  Scaler(width, height, palette).ScaleWhole(canvas.data(), pixels.data(), width);
  return pixels;
}

std::vector<uint32_t> Expected(const Frame& frame, int width, int height, bool blink = true,
                               bool cursor = true) {
  Raster canvas{};
  RenderFrame(frame, blink, cursor, canvas);
  return Expected(canvas, width, height);
}

// Pixels that differ, and the first of them, for the failure message.
struct Difference {
  std::size_t count = 0;
  std::string first;
};

Difference Compare(SdlWindow& window, const std::vector<uint32_t>& want, int width, int height) {
  std::vector<uint32_t> got;
  int w = 0, h = 0;
  Difference d;
  if (!window.ReadPixels(got, w, h) || w != width || h != height) {
    d.count = want.size();
    d.first = "window " + std::to_string(w) + "x" + std::to_string(h);
    return d;
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if ((got[i] & 0xFFFFFF) == want[i]) continue;
    if (d.count++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "at (%d,%d): %06X, not %06X",
                    static_cast<int>(i % static_cast<std::size_t>(width)),
                    static_cast<int>(i / static_cast<std::size_t>(width)), got[i] & 0xFFFFFF,
                    want[i]);
      d.first = text;
    }
  }
  return d;
}

#define EXPECT_SHOWS(window, want, w, h)                       \
  do {                                                         \
    const Difference d_ = Compare((window), (want), (w), (h)); \
    EXPECT_EQ(d_.count, 0u) << d_.first;                       \
  } while (false)

// A playfield-like picture: stripes of every colour, so each blend of neighbours shows.
Frame Striped() {
  Frame f;
  f.graphics = true;
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      f.pixels[static_cast<std::size_t>(y * kSurfaceWidth + x)] =
          static_cast<uint8_t>((x / 3 + y / 2) % 16);
    }
  }
  return f;
}

// A move of play: a few small areas, one on the top edge, one low in the picture.
Frame Moved(Frame f) {
  for (int x = 100; x < 500; ++x) f.pixels[static_cast<std::size_t>(140 * kSurfaceWidth + x)] = 14;
  for (int y = 0; y < 120; ++y) f.pixels[static_cast<std::size_t>(y * kSurfaceWidth + 100)] = 11;
  f.pixels[321 * kSurfaceWidth + 320] = 15;
  f.pixels[349 * kSurfaceWidth + 639] = 12;
  return f;
}

const std::vector<std::pair<int, int>> kSizes = {{1280, 960},  {1920, 1080}, {1000, 750},
                                                 {1200, 1000}, {800, 600},   {321, 241}};

TEST_F(SdlX11Test, WholeAndChangedTilesShowTheScalersPicture) {
  const Frame first = Striped(), second = Moved(first);
  for (const bool shared : {true, false}) {
    for (const auto& [w, h] : kSizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                   (shared ? " shared memory" : " over the connection"));
      auto window = Open(w, h, shared);
      if (window == nullptr) return;
      window->Present(first, std::nullopt, true, true);
      EXPECT_SHOWS(*window, Expected(first, w, h), w, h);
      window->Present(second, std::nullopt, true, true);
      EXPECT_SHOWS(*window, Expected(second, w, h), w, h);
      // Back again, this time told which tiles changed, as the machine tells it.
      TileMask changed;
      Raster a{};
      RenderFrame(second, true, true, a);
      CopyChangedTiles(first.pixels.data(), a.data(), TileMask{}.set(), changed);
      ASSERT_TRUE(changed.any());
      window->Present(first, changed, true, true);
      EXPECT_SHOWS(*window, Expected(first, w, h), w, h);
    }
  }
}

TEST_F(SdlX11Test, BlinkAndCursorTurnsShowTheirPhase) {
  Frame f;
  f.graphics = false;
  for (std::size_t cell = 0; cell < f.cells.size() / 2; ++cell) {
    f.cells[cell * 2] = static_cast<uint8_t>('A' + cell % 26);
    // Four whole rows blink, yellow on red; the rest is white on blue.
    const std::size_t row = cell / kColumns;
    f.cells[cell * 2 + 1] = row >= 14 && row < 22 && row % 2 == 0 ? 0xCE : 0x1F;
  }
  f.cursorColumn = 30;
  f.cursorRow = 12;
  constexpr int w = 1280, h = 960;
  auto window = Open(w, h);
  if (window == nullptr) return;
  window->Present(f, std::nullopt, true, true);
  EXPECT_SHOWS(*window, Expected(f, w, h), w, h);
  for (const auto& [blink, cursor] : {std::pair{false, true}, std::pair{false, false},
                                      std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(std::to_string(blink) + std::to_string(cursor));
    window->Present(f, std::nullopt, blink, cursor);
    EXPECT_SHOWS(*window, Expected(f, w, h, blink, cursor), w, h);
  }
}

TEST_F(SdlX11Test, ANewSizeShowsTheWholePictureAtThatSize) {
  const Frame f = Striped();
  auto window = Open(800, 600);
  if (window == nullptr) return;
  window->Present(f, std::nullopt, true, true);
  // Taller than 4:3 after 1280x960: the bars above and below cover what the picture left there.
  for (const auto& [w, h] :
       {std::pair{1920, 1080}, std::pair{1280, 960}, std::pair{1280, 1100}, std::pair{640, 480}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // Wholly on the screen, or the server gives back no pixels.
    SDL_SetWindowPosition(window->Handle(), 0, 0);
    SDL_SetWindowSize(window->Handle(), w, h);
    window->Present(f, std::nullopt, true, true);
    EXPECT_SHOWS(*window, Expected(f, w, h), w, h);
  }
}

TEST_F(SdlX11Test, APauseDimsThePictureAndTheResumeBringsItBack) {
  const Frame f = Striped();
  constexpr int w = 1000, h = 750;
  auto window = Open(w, h);
  if (window == nullptr) return;
  window->Present(f, std::nullopt, true, true);
  window->SetPaused(true);
  window->Present(f, std::nullopt, true, true);
  std::vector<uint32_t> paused = Expected(f, w, h);
  const PixelRect box = LetterBox(w, h);
  DrawPauseOverlay(paused.data(), w, h, w, PictureArea{box.x, box.y, box.w, box.h});
  EXPECT_SHOWS(*window, paused, w, h);
  window->SetPaused(false);
  window->Present(f, std::nullopt, true, true);
  EXPECT_SHOWS(*window, Expected(f, w, h), w, h);
}

}  // namespace
}  // namespace zorbik

namespace zorbik {
namespace {

// A window that has just opened has not been hidden nor lost the focus by anyone's doing: had
// the renderer made it over for OpenGL, the old window's unmapping would ask for a pause before
// the player saw the title. Every presenter the table can take, the renderer first.
TEST_F(SdlX11Test, ANewWindowBringsNoEventThatWouldPause) {
  for (const Presenter asked : {Presenter::Renderer, Presenter::X11, Presenter::Surface}) {
    SCOPED_TRACE(PresenterName(asked));
    SdlWindow window;
    ASSERT_TRUE(window.Open(WindowOptions{.width = 640, .height = 480, .presenter = asked}));
    // What the server sent about the window's making, all of it.
    SDL_Delay(200);
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (e.type != SDL_WINDOWEVENT) continue;
      EXPECT_NE(e.window.event, SDL_WINDOWEVENT_HIDDEN);
      EXPECT_NE(e.window.event, SDL_WINDOWEVENT_FOCUS_LOST);
      EXPECT_NE(e.window.event, SDL_WINDOWEVENT_MINIMIZED);
    }
    window.Close();
    SDL_Quit();
  }
}

}  // namespace
}  // namespace zorbik
