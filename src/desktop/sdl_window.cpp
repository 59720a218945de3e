#include "desktop/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop/sdl_icon.h"

namespace zorbik {
namespace {

constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 960;

// SDL_VIDEODRIVER names a driver on purpose; without it only a real display counts.
bool VideoDriverAsked() {
  const char* env = std::getenv("SDL_VIDEODRIVER");
  return env != nullptr && *env != '\0';
}

// The display drivers worth trying. Wayland's client library finds its display through
// XDG_RUNTIME_DIR (or an absolute WAYLAND_DISPLAY, or a socket handed down) and complains on
// stderr when there is none of them: a session that has none has no Wayland display to offer.
const char* DisplayDrivers() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const bool wayland =
      set("XDG_RUNTIME_DIR") || set("WAYLAND_SOCKET") || (display != nullptr && display[0] == '/');
  return wayland ? "x11,wayland" : "x11";
}

bool InvisibleDriver(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// The largest 4:3 window up to the default size that fits the usable screen.
void ChooseWindowSize(int& width, int& height) {
  width = kDefaultWindowWidth;
  height = kDefaultWindowHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  constexpr int kDecorationRoom = 64;  // title bar and frame, which the bounds leave in
  const double scale =
      std::min({1.0, usable.w / static_cast<double>(kDefaultWindowWidth),
                (usable.h - kDecorationRoom) / static_cast<double>(kDefaultWindowHeight)});
  if (scale < 1.0) {
    width = std::max(320, static_cast<int>(kDefaultWindowWidth * scale));
    height = width * 3 / 4;
  }
}

// Whether a text frame has cells that blink, or a cursor that shows.
bool FrameBlinks(const Frame& f) {
  if (f.graphics) return false;
  for (std::size_t i = 1; i < f.cells.size(); i += 2) {
    if (f.cells[i] & 0x80) return true;
  }
  return false;
}

bool FrameHasCursor(const Frame& f) {
  return !f.graphics && f.cursorVisible && f.cursorColumn >= 1 && f.cursorColumn <= kColumns &&
         f.cursorRow >= 1 && f.cursorRow <= kRows;
}

// Whether a window manager looks after the window. Without one on X11, nobody answers a request
// for full screen: SDL would take the window for the screen's size while it stays as it was.
bool WindowManaged(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
  }
#endif
  return true;
}

}  // namespace

bool SdlWindow::Open(const WindowOptions& options) {
  // Without this SDL quietly falls back to an invisible driver when there is no display. The
  // environment variable still wins, so a test can ask for "dummy" on purpose.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, DisplayDrivers(), SDL_HINT_DEFAULT);
  // The window surface is ours: SDL would otherwise put a renderer behind it, OpenGL on the CPU
  // where there is no GPU.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !VideoDriverAsked()) return false;

  const char* env = std::getenv("ZORBIK_PRESENTER");
  const PresenterChoice choice = ChoosePresenters(options.presenter, env, GpuPresent());
  if (choice.unknownEnv) {
    std::fprintf(stderr, "display: ZORBIK_PRESENTER=%s is none of renderer, x11, surface\n", env);
  }
  const PresenterSettings settings{.sharedMemory = options.sharedMemory,
                                   .refuseSoftwareGl = choice.refuseSoftwareGl};
  for (const Presenter kind : choice.order) {
    if (window_ == nullptr && !CreateWindow(options)) return false;
    presenter_ = MakePresenter(kind, window_, settings);
    if (presenter_ != nullptr) break;
    // A renderer that failed may have made the window over for OpenGL.
    if (kind == Presenter::Renderer) DestroyWindow();
  }
  if (presenter_ == nullptr) {
    DestroyWindow();
    return false;
  }

  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 30 &&
      mode.refresh_rate <= 240) {
    presentIntervalUs_ = 1'000'000 / mode.refresh_rate;
  }
  connectionFd_ = -1;
  xDisplay_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    xDisplay_ = info.info.x11.display;
    connectionFd_ = ConnectionNumber(info.info.x11.display);
    // Everything the server has to say about the window's making, in SDL's queue below.
    XSync(info.info.x11.display, False);
  }
#endif
  // A renderer may have made the window over for OpenGL, which wants a visual of its own: the
  // old window's hiding (and its focus, lost) is nobody's doing, and would pause the game before
  // the title showed. The new window is drawn whole at its first present anyway.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_WINDOWEVENT);
  return true;
}

bool SdlWindow::EventsRead() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (xDisplay_ != nullptr)
    return XEventsQueued(static_cast<Display*>(xDisplay_), QueuedAlready) > 0;
#endif
  return false;
}

bool SdlWindow::CreateWindow(const WindowOptions& options) {
  int width = options.width, height = options.height;
  if (width <= 0 || height <= 0) ChooseWindowSize(width, height);
  window_ = SDL_CreateWindow("Zorbik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SetGameIcon(window_);
  windowValid_ = false;
  framePresented_ = false;
  return true;
}

void SdlWindow::DestroyWindow() {
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlWindow::Close() {
  DestroyWindow();
  connectionFd_ = -1;
  xDisplay_ = nullptr;
}

void SdlWindow::Prepare() {
  if (presenter_ != nullptr) presenter_->Prepare();
}

void SdlWindow::NewFrame(const Frame& frame) {
  frameBlinks_ = FrameBlinks(frame);
  frameHasCursor_ = FrameHasCursor(frame);
}

void SdlWindow::ToggleFullscreen() {
  windowValid_ = false;
  if (screenFilled_) {
    // Back to the place and size from before.
    screenFilled_ = false;
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    return;
  }
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  if (WindowManaged(window_)) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // No window manager: the window itself is moved over the whole screen, which the X server
  // does at once, and the sizes stay true.
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  screenFilled_ = true;
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
}

void SdlWindow::Present(const Frame& frame, const std::optional<TileMask>& changed, bool blink,
                        bool cursor) {
  if (presenter_ == nullptr) return;
  TileMask tiles;
  // The canvas pixels this present shows: a graphics frame's own, or the text screen drawn.
  const uint8_t* picture = canvas_.data();
  if (frame.graphics) {
    // A graphics frame is shown from its own pixels; changed tells where they moved.
    if (!framePresented_ || textShown_ || !changed) {
      tiles.set();
    } else {
      tiles = *changed;
    }
    picture = frame.pixels.data();
  } else {
    if (!framePresented_ || !textShown_) {
      RenderTextFrame(frame, blink, cursor, canvas_);
      tiles.set();
    } else {
      DrawChangedCells(frame, blink, cursor, tiles);
    }
  }
  framePresented_ = true;
  textShown_ = !frame.graphics;
  if (textShown_) {
    shownCells_ = frame.cells;
    shownCursor_ = CursorCell(frame, cursor);
    shownBlink_ = blink;
  }
  if (presenter_->NeedsWhole()) windowValid_ = false;
  if (windowValid_ && tiles.none()) return;
  TileAreas(tiles, areas_);
  presenter_->Push(picture, areas_, !windowValid_, paused_);
  windowValid_ = true;
}

int SdlWindow::CursorCell(const Frame& frame, bool cursorOn) {
  const int column = frame.cursorColumn - 1, row = frame.cursorRow - 1;
  if (!frame.cursorVisible || !cursorOn || column < 0 || column >= kColumns || row < 0 ||
      row >= kRows) {
    return -1;
  }
  return row * kColumns + column;
}

void SdlWindow::DrawChangedCells(const Frame& frame, bool blink, bool cursor, TileMask& tiles) {
  // Only the cells whose picture changed are drawn again: those written since, the blinking
  // ones when the blink turned, and where the cursor was and is.
  const bool blinkTurned = blink != shownBlink_;
  const auto redraw = [&](int cell) {
    const int column = cell % kColumns, row = cell / kColumns;
    RenderTextCell(frame, column, row, blink, cursor, canvas_);
    tiles.set(static_cast<std::size_t>(row * kTileColumns +
                                       column * (kSurfaceWidth / kColumns) / kTileWidth));
  };
  for (int cell = 0; cell < kColumns * kRows; ++cell) {
    const std::size_t at = static_cast<std::size_t>(cell) * 2;
    const bool written =
        frame.cells[at] != shownCells_[at] || frame.cells[at + 1] != shownCells_[at + 1];
    if (written || (blinkTurned && (frame.cells[at + 1] & 0x80) != 0)) redraw(cell);
  }
  const int cursorCell = CursorCell(frame, cursor);
  if (cursorCell != shownCursor_) {
    if (shownCursor_ >= 0) redraw(shownCursor_);
    if (cursorCell >= 0) redraw(cursorCell);
  }
}

bool SdlWindow::ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  return presenter_ != nullptr && presenter_->ReadPixels(pixels, width, height);
}

}  // namespace zorbik
