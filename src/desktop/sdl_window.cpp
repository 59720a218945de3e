#include "desktop/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "desktop/png_file.h"
#include "desktop/sdl_icon.h"
#include "pc/files.h"
#include "pc/palette.h"
#include "pc/pause_overlay.h"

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

bool GpuPresent() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

// Whether an OpenGL renderer draws on a software rasteriser.
bool SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* raw = getString(kGlRenderer);
  if (raw == nullptr) return false;
  std::string name(reinterpret_cast<const char*>(raw));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
         name.find("software") != std::string::npos;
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

// The palette in a pixel format, one 32-bit value a colour.
WindowPalette PaletteIn(const SDL_PixelFormat* format) {
  WindowPalette p{};
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = SDL_MapRGB(format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
  }
  return p;
}

// The palette as 0xRRGGBB, for the staging buffer of other surface formats.
WindowPalette RgbPalette() {
  WindowPalette p{};
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = uint32_t{kPalette[i].r} << 16 | uint32_t{kPalette[i].g} << 8 | kPalette[i].b;
  }
  return p;
}

// Whether the scaler can write a surface's pixels itself: 32 bits, each channel a whole byte.
bool ByteChannels(const SDL_PixelFormat* f) {
  const auto byteMask = [](uint32_t m) {
    return m == 0 || m == 0xFFu || m == 0xFF00u || m == 0xFF0000u || m == 0xFF000000u;
  };
  return f->BytesPerPixel == 4 && byteMask(f->Rmask) && byteMask(f->Gmask) && byteMask(f->Bmask) &&
         byteMask(f->Amask);
}

SDL_Rect ToSdl(const PixelRect& r) {
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

}  // namespace

std::string NextScreenshotName(const std::filesystem::path& dir) {
  constexpr std::string_view kPrefix = "zorbik-";
  constexpr std::string_view kSuffix = ".png";
  long highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
      continue;
    }
    const std::string digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    highest = std::max(highest, std::stol(digits));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "zorbik-%04ld.png", highest + 1);
  return buffer;
}

bool SdlWindow::Open(const WindowOptions& options) {
  // Without this SDL quietly falls back to an invisible driver when there is no display. The
  // environment variable still wins, so a test can ask for "dummy" on purpose.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, DisplayDrivers(), SDL_HINT_DEFAULT);
  // The window surface is ours: SDL would otherwise put a renderer behind it, OpenGL on the CPU
  // where there is no GPU.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !VideoDriverAsked()) return false;

  // A GPU scales for next to nothing. OpenGL on a software rasteriser costs far more CPU and
  // memory than our own scaler, so without a GPU the scaler draws into the window surface.
  bool renderer = options.presenter == Presenter::Renderer ||
                  (options.presenter == Presenter::Automatic && GpuPresent());
  if (!CreateWindow(options, renderer)) return false;
  if (renderer_ != nullptr && options.presenter == Presenter::Automatic && SoftwareGl(renderer_)) {
    DestroyWindow();
    if (!CreateWindow(options, false)) return false;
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
  }
#endif
  return true;
}

bool SdlWindow::EventsRead() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (xDisplay_ != nullptr)
    return XEventsQueued(static_cast<Display*>(xDisplay_), QueuedAlready) > 0;
#endif
  return false;
}

bool SdlWindow::CreateWindow(const WindowOptions& options, bool renderer) {
  int width = options.width, height = options.height;
  if (width <= 0 || height <= 0) ChooseWindowSize(width, height);
  window_ = SDL_CreateWindow("Zorbik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SetGameIcon(window_);
  windowValid_ = false;
  framePresented_ = false;
  if (!renderer) {
    if (options.presenter != Presenter::Surface)
      x11_ = X11Presenter::Create(window_, options.sharedMemory);
    return true;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return false;
  targetsWork_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               kSurfaceWidth, kSurfaceHeight);
  if (texture_ == nullptr) return false;
  SDL_SetTextureScaleMode(texture_, targetsWork_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return true;
}

void SdlWindow::DestroyWindow() {
  x11_.reset();
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  scaled_ = texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
  scaler_.reset();
}

void SdlWindow::Close() {
  DestroyWindow();
  connectionFd_ = -1;
  xDisplay_ = nullptr;
}

void SdlWindow::Prepare() {
  if (window_ == nullptr || renderer_ != nullptr) return;
  if (x11_ != nullptr) {
    int width = 0, height = 0;
    PixelSize(width, height);
    EnsureScaler(width, height, x11_->Palette());
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  surface_ = surface;
  EnsureScaler(surface->w, surface->h,
               ByteChannels(surface->format) ? PaletteIn(surface->format) : RgbPalette());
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
  if (window_ == nullptr) return;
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
  if (x11_ != nullptr) {
    int width = 0, height = 0;
    PixelSize(width, height);
    if (scaler_ == nullptr || scaler_->Width() != width || scaler_->Height() != height) {
      windowValid_ = false;
    }
  } else if (renderer_ == nullptr) {
    // A new size takes a new window surface, whatever the frame did.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (surface != surface_ || scaler_ == nullptr || scaler_->Width() != surface->w ||
        scaler_->Height() != surface->h) {
      windowValid_ = false;
    }
  }
  if (windowValid_ && tiles.none()) return;
  TileAreas(tiles, areas_);
  if (renderer_ != nullptr) {
    PushRenderer(picture, areas_, !windowValid_);
  } else if (x11_ != nullptr) {
    PushX11(picture, areas_, !windowValid_);
  } else {
    PushSurface(picture, areas_, !windowValid_);
  }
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

void SdlWindow::EnsureScaler(int width, int height, const WindowPalette& palette) {
  if (scaler_ != nullptr && scaler_->Width() == width && scaler_->Height() == height) return;
  scaler_ = std::make_unique<Scaler>(width, height, palette);
  windowValid_ = false;
}

void SdlWindow::PushSurface(const uint8_t* picture, const std::vector<PixelRect>& areas,
                            bool whole) {
  // The surface goes when the window's size changes; SDL gives a new one here.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (surface != surface_) {
    surface_ = surface;
    scaler_.reset();
    whole = true;
  }
  const bool direct = ByteChannels(surface->format);
  EnsureScaler(surface->w, surface->h, direct ? PaletteIn(surface->format) : RgbPalette());
  whole = whole || !windowValid_;
  SDL_LockSurface(surface);
  uint32_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0;
  if (direct) {
    pixels = static_cast<uint32_t*>(surface->pixels);
    pitch = surface->pitch / 4;
  } else {
    staging_.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h));
    pixels = staging_.data();
    pitch = surface->w;
  }
  written_.clear();
  if (whole) {
    scaler_->ScaleWhole(picture, pixels, pitch);
    written_.push_back(PixelRect{0, 0, surface->w, surface->h});
  } else {
    scaler_->ScaleAreas(picture, areas, pixels, pitch, written_);
  }
  if (paused_) {
    // A pause is drawn whole (SetPaused invalidated the window), once.
    const PixelRect box = LetterBox(surface->w, surface->h);
    const SDL_PixelFormat* f = surface->format;
    OverlayFormat format;
    if (direct) {
      format = OverlayFormat{f->Rmask | f->Gmask | f->Bmask, SDL_MapRGB(f, 255, 255, 255),
                             SDL_MapRGB(f, 0, 0, 0)};
    }
    DrawPauseOverlay(pixels, surface->w, surface->h, static_cast<int>(pitch),
                     PictureArea{box.x, box.y, box.w, box.h}, format);
  }
  if (!direct) {
    for (const PixelRect& r : written_) {
      SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, pixels + r.y * pitch + r.x,
                        static_cast<int>(pitch * 4), surface->format->format,
                        static_cast<uint8_t*>(surface->pixels) + r.y * surface->pitch +
                            r.x * surface->format->BytesPerPixel,
                        surface->pitch);
    }
  }
  SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (!written_.empty()) {
    std::vector<SDL_Rect> rects;
    rects.reserve(written_.size());
    for (const PixelRect& r : written_) rects.push_back(ToSdl(r));
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  windowValid_ = true;
}

void SdlWindow::PixelSize(int& width, int& height) const {
  SDL_GetWindowSizeInPixels(window_, &width, &height);
}

void SdlWindow::PushX11(const uint8_t* picture, const std::vector<PixelRect>& areas, bool whole) {
  int width = 0, height = 0;
  PixelSize(width, height);
  if (width <= 0 || height <= 0) return;
  EnsureScaler(width, height, x11_->Palette());
  whole = whole || !windowValid_;
  if (whole && paused_) {
    // A pause is drawn whole, once: the window's pixels are made here for the overlay and
    // given back after.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
    scaler_->ScaleWhole(picture, pixels.data(), width);
    const PixelRect box = LetterBox(width, height);
    DrawPauseOverlay(pixels.data(), width, height, width, PictureArea{box.x, box.y, box.w, box.h},
                     x11_->Overlay());
    x11_->PutPixels(pixels.data(), width, height);
  } else if (whole) {
    x11_->PutWhole(*scaler_, picture);
  } else {
    x11_->PutAreas(*scaler_, picture, areas);
  }
  windowValid_ = true;
}

void SdlWindow::PushRenderer(const uint8_t* picture, const std::vector<PixelRect>& areas,
                             bool whole) {
  // Only the changed tiles go up to the texture; the GPU scales the whole picture again.
  const std::vector<PixelRect> all{PixelRect{0, 0, kSurfaceWidth, kSurfaceHeight}};
  const std::vector<PixelRect>& upload = whole || !windowValid_ ? all : areas;
  for (const PixelRect& r : upload) {
    staging_.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    for (int y = 0; y < r.h; ++y) {
      const uint8_t* from = picture + static_cast<std::size_t>(r.y + y) * kSurfaceWidth + r.x;
      uint32_t* to = staging_.data() + static_cast<std::size_t>(y) * r.w;
      for (int x = 0; x < r.w; ++x) {
        const Rgb& c = kPalette[from[x] & 15];
        to[x] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
      }
    }
    const SDL_Rect rect = ToSdl(r);
    SDL_UpdateTexture(texture_, &rect, staging_.data(), r.w * 4);
  }

  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  const SDL_Rect dest = ToSdl(LetterBox(outWidth, outHeight));
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // Sharp bilinear: whole pixels up to the next integer multiple, then smoothly down to the
  // window, so the pixels stay crisp at any size and no row comes out thicker than another.
  const int scaleX = std::max(1, (dest.w + kSurfaceWidth - 1) / kSurfaceWidth);
  const int scaleY = std::max(1, (dest.h + kSurfaceHeight - 1) / kSurfaceHeight);
  int w = 0, h = 0;
  if (targetsWork_ &&
      (scaled_ == nullptr || SDL_QueryTexture(scaled_, nullptr, nullptr, &w, &h) != 0 ||
       w != kSurfaceWidth * scaleX || h != kSurfaceHeight * scaleY)) {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                kSurfaceWidth * scaleX, kSurfaceHeight * scaleY);
    if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  }
  if (targetsWork_ && scaled_ != nullptr) {
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
  } else {
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  }
  if (paused_) PausedOverRenderer(outWidth, outHeight, LetterBox(outWidth, outHeight));
  SDL_RenderPresent(renderer_);
  windowValid_ = true;
}

void SdlWindow::PausedOverRenderer(int outWidth, int outHeight, const PixelRect& dest) {
  // Drawn once per pause, so the read back costs nothing that matters.
  std::vector<uint32_t> pixels(static_cast<std::size_t>(outWidth) *
                               static_cast<std::size_t>(outHeight));
  if (pixels.empty() || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                             pixels.data(), outWidth * 4) != 0) {
    return;
  }
  DrawPauseOverlay(pixels.data(), outWidth, outHeight, outWidth,
                   PictureArea{dest.x, dest.y, dest.w, dest.h});
  SDL_Texture* overlay = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, outWidth, outHeight);
  if (overlay == nullptr) return;
  SDL_UpdateTexture(overlay, nullptr, pixels.data(), outWidth * 4);
  SDL_RenderCopy(renderer_, overlay, nullptr, nullptr);
  SDL_DestroyTexture(overlay);
}

bool SdlWindow::ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (window_ == nullptr) return false;
  if (renderer_ != nullptr) {
    SDL_SetRenderTarget(renderer_, nullptr);
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                width * 4) == 0;
  }
  if (x11_ != nullptr) {
    PixelSize(width, height);
    return x11_->ReadPixels(pixels, width, height);
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  width = surface->w;
  height = surface->h;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                           SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
}

bool SdlWindow::SaveScreenshot(const Frame& frame, bool blink, bool cursor) {
  // The canvas as shown: its 640x350 pixels in the palette's colours, the 4:3 stretch left to
  // the viewer, so each pixel of the game is one pixel of the file.
  const auto shown = std::make_unique<Raster>();
  RenderFrame(frame, blink, cursor, *shown);
  std::vector<uint8_t> rgb(shown->size() * 3);
  for (std::size_t i = 0; i < shown->size(); ++i) {
    const Rgb& c = kPalette[(*shown)[i] & 15];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  // "." rather than the current path by name: a folder removed under the game has none.
  const std::filesystem::path dir = screenshotDir_.empty() ? "." : screenshotDir_;
  const std::string name = NextScreenshotName(dir);
  errno = 0;
  if (WritePng(dir / name, kSurfaceWidth, kSurfaceHeight, rgb)) return true;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "zorbik: the screenshot could not be saved: %s\n",
               FailureReason({WriteFailure::Kind::kSystem, error}, name).c_str());
  return false;
}

}  // namespace zorbik
