#include "platform/sdl_window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string_view>

#include "platform/palette.h"

namespace zorbik {
namespace {

constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 960;

// SDL_VIDEODRIVER names a driver on purpose; without it only a real display counts.
bool VideoDriverAsked() {
  const char* env = std::getenv("SDL_VIDEODRIVER");
  return env != nullptr && *env != '\0';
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

// The 4:3 picture centred in the output, black bars beside or above it.
SDL_Rect LetterBox(int outWidth, int outHeight) {
  SDL_Rect r;
  if (static_cast<int64_t>(outWidth) * 3 > static_cast<int64_t>(outHeight) * 4) {
    r.h = outHeight;
    r.w = outHeight * 4 / 3;
  } else {
    r.w = outWidth;
    r.h = outWidth * 3 / 4;
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

bool GpuPresent() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

void PreferSoftwareRenderer() {
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  // The window's pixels go straight to the X server instead of through OpenGL again.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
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

constexpr int kCellWidth = kSurfaceWidth / kColumns;
constexpr int kCellHeight = kSurfaceHeight / kRows;

// The canvas areas of a text frame's blinking cells: one per run of rows that blink, as wide as
// their blinking cells reach. Empty when nothing blinks.
std::vector<SDL_Rect> BlinkAreas(const Frame& f) {
  std::vector<SDL_Rect> areas;
  if (f.graphics) return areas;
  int top = -1, left = kColumns, right = -1;
  const auto close = [&](int endRow) {
    if (top < 0) return;
    areas.push_back(SDL_Rect{left * kCellWidth, top * kCellHeight, (right - left + 1) * kCellWidth,
                             (endRow - top) * kCellHeight});
    top = -1;
    left = kColumns;
    right = -1;
  };
  for (int row = 0; row < kRows; ++row) {
    int rowLeft = kColumns, rowRight = -1;
    for (int column = 0; column < kColumns; ++column) {
      if (f.cells[static_cast<std::size_t>((row * kColumns + column) * 2 + 1)] & 0x80) {
        rowLeft = std::min(rowLeft, column);
        rowRight = column;
      }
    }
    if (rowRight < 0) {
      close(row);
      continue;
    }
    if (top < 0) top = row;
    left = std::min(left, rowLeft);
    right = std::max(right, rowRight);
  }
  close(kRows);
  return areas;
}

bool FrameHasCursor(const Frame& f) {
  return !f.graphics && f.cursorVisible && f.cursorColumn >= 1 && f.cursorColumn <= kColumns &&
         f.cursorRow >= 1 && f.cursorRow <= kRows;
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
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !VideoDriverAsked()) return false;

  // Without a GPU, OpenGL would run on a software rasteriser that costs more CPU and memory than
  // SDL's own software renderer, so take that one (the environment can still override).
  if (!GpuPresent()) PreferSoftwareRenderer();
  if (!CreateWindowAndRenderer(options)) return false;
  if (SoftwareGl(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    PreferSoftwareRenderer();
    if (!CreateWindowAndRenderer(options)) return false;
  }
  targetsWork_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  SDL_RendererInfo info;
  softwareRenderer_ =
      SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              kSurfaceWidth, kSurfaceHeight);
  if (canvas_ == nullptr) return false;
  SDL_SetTextureScaleMode(canvas_, targetsWork_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);

  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 30 &&
      mode.refresh_rate <= 240) {
    presentIntervalUs_ = 1'000'000 / mode.refresh_rate;
  }
  return true;
}

bool SdlWindow::CreateWindowAndRenderer(const WindowOptions& options) {
  int width = options.width, height = options.height;
  if (width <= 0 || height <= 0) ChooseWindowSize(width, height);
  window_ = SDL_CreateWindow("Zorbik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  return renderer_ != nullptr;
}

void SdlWindow::Close() {
  if (band_ != nullptr) SDL_DestroyTexture(band_);
  band_ = nullptr;
  for (SDL_Texture*& t : cache_) {
    if (t != nullptr) SDL_DestroyTexture(t);
    t = nullptr;
  }
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (canvas_ != nullptr) SDL_DestroyTexture(canvas_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  scaled_ = canvas_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlWindow::RenderCanvas(const Frame& frame, bool blink, bool cursor) {
  if (!rgb_) rgb_.reset(new uint32_t[kSurfaceWidth * kSurfaceHeight]);
  RenderFrame(frame, blink, cursor, raster_);
  for (std::size_t i = 0; i < raster_.size(); ++i) {
    const Rgb& c = kPalette[raster_[i] & 15];
    rgb_[i] =
        0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
  }
}

SDL_Texture* SdlWindow::EnsureTarget(SDL_Texture*& texture, int width, int height) {
  int w = 0, h = 0;
  if (texture != nullptr && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0 &&
      w == width && h == height) {
    return texture;
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return texture;
}

void SdlWindow::DrawCanvas(SDL_Texture* target, const SDL_Rect& dest, const Frame& frame,
                           bool blink, bool cursor) {
  RenderCanvas(frame, blink, cursor);
  ScaleCanvas(target, dest);
}

void SdlWindow::ScaleCanvas(SDL_Texture* target, const SDL_Rect& dest) {
  SDL_UpdateTexture(canvas_, nullptr, rgb_.get(), kSurfaceWidth * 4);
  // Sharp bilinear: whole pixels up to the next integer multiple, then smoothly down to the
  // window, so the pixels stay crisp at any size and no row comes out thicker than another.
  const int scaleX = std::max(1, (dest.w + kSurfaceWidth - 1) / kSurfaceWidth);
  const int scaleY = std::max(1, (dest.h + kSurfaceHeight - 1) / kSurfaceHeight);
  if (targetsWork_ &&
      EnsureTarget(scaled_, kSurfaceWidth * scaleX, kSurfaceHeight * scaleY) != nullptr) {
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
  } else {
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderCopy(renderer_, canvas_, nullptr, &dest);
  }
}

bool SdlWindow::DrawChangedRows(const SDL_Rect& dest) {
  int first = -1, end = -1;
  for (int row = 0; row < kSurfaceHeight; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * kSurfaceWidth;
    if (std::memcmp(raster_.data() + at, shownRaster_.data() + at, kSurfaceWidth) != 0) {
      if (first < 0) first = row;
      end = row + 1;
    }
  }
  if (first < 0) return true;  // the window shows this picture already

  // The smooth pass maps blocks of source rows onto blocks of window rows exactly (35 onto 32 at
  // 1280x960). A band that starts and ends on such blocks, scaled with one block more on either
  // side, comes out as the whole picture would, bar the padded edge rows of the extra blocks.
  const int scaleX = std::max(1, (dest.w + kSurfaceWidth - 1) / kSurfaceWidth);
  const int scaleY = std::max(1, (dest.h + kSurfaceHeight - 1) / kSurfaceHeight);
  const int64_t scaledHeight = int64_t{kSurfaceHeight} * scaleY;
  const int64_t height = dest.h;
  const int64_t common = std::gcd(scaledHeight, height);
  const int64_t sourceBlock = scaledHeight / common, block = height / common;
  if (block > 64 || !targetsWork_) return false;
  // Window rows that read the changed rows, with room for the smoothing's two taps.
  const int64_t reachFirst = std::max<int64_t>(0, (first * scaleY - 1) * height / scaledHeight - 1);
  const int64_t reachEnd =
      std::min(height, ((end * scaleY + 1) * height + scaledHeight - 1) / scaledHeight + 1);
  const int64_t shownFirst = reachFirst / block * block;
  const int64_t shownEnd = std::min(height, (reachEnd + block - 1) / block * block);
  if ((shownEnd - shownFirst) * 10 > height * 7) return false;  // nearly all: draw it whole
  const int64_t bandFirst = shownFirst > 0 ? shownFirst - block : 0;
  const int64_t bandEnd = shownEnd < height ? shownEnd + block : height;
  const int64_t sourceFirst = bandFirst / block * sourceBlock;
  const int64_t sourceEnd = bandEnd / block * sourceBlock;
  const int canvasFirst = static_cast<int>(sourceFirst / scaleY);
  const int canvasEnd = static_cast<int>((sourceEnd + scaleY - 1) / scaleY);

  if (EnsureTarget(scaled_, kSurfaceWidth * scaleX, static_cast<int>(scaledHeight)) == nullptr ||
      EnsureTarget(band_, dest.w, dest.h) == nullptr) {
    return false;
  }
  SDL_UpdateTexture(canvas_, nullptr, rgb_.get(), kSurfaceWidth * 4);
  const SDL_Rect canvasRows{0, canvasFirst, kSurfaceWidth, canvasEnd - canvasFirst};
  const SDL_Rect scaledRows{0, canvasFirst * scaleY, kSurfaceWidth * scaleX,
                            (canvasEnd - canvasFirst) * scaleY};
  SDL_SetRenderTarget(renderer_, scaled_);
  SDL_RenderCopy(renderer_, canvas_, &canvasRows, &scaledRows);
  const SDL_Rect sourceRows{0, static_cast<int>(sourceFirst), kSurfaceWidth * scaleX,
                            static_cast<int>(sourceEnd - sourceFirst)};
  const SDL_Rect bandRows{0, 0, dest.w, static_cast<int>(bandEnd - bandFirst)};
  SDL_SetRenderTarget(renderer_, band_);
  SDL_RenderCopy(renderer_, scaled_, &sourceRows, &bandRows);
  const SDL_Rect inner{0, static_cast<int>(shownFirst - bandFirst), dest.w,
                       static_cast<int>(shownEnd - shownFirst)};
  const SDL_Rect to{dest.x, dest.y + static_cast<int>(shownFirst), dest.w, inner.h};
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderCopy(renderer_, band_, &inner, &to);
  SDL_RenderFlush(renderer_);
  SDL_UpdateWindowSurfaceRects(window_, &to, 1);
  return true;
}

void SdlWindow::NewFrame(const Frame& frame) {
  blinkAreas_ = BlinkAreas(frame);
  frameBlinks_ = !blinkAreas_.empty();
  frameHasCursor_ = FrameHasCursor(frame);
  if (frameHasCursor_) {
    cursorArea_ = SDL_Rect{(frame.cursorColumn - 1) * kCellWidth,
                           (frame.cursorRow - 1) * kCellHeight, kCellWidth, kCellHeight};
  }
  cacheValid_.fill(false);
  windowComplete_ = false;
}

void SdlWindow::Invalidate() {
  windowComplete_ = false;
  rasterShown_ = false;
}

void SdlWindow::TargetsReset() {
  cacheValid_.fill(false);
  windowComplete_ = false;
  rasterShown_ = false;
}

void SdlWindow::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlWindow::ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (renderer_ == nullptr) return false;
  SDL_SetRenderTarget(renderer_, nullptr);
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                              width * 4) == 0;
}

void SdlWindow::Present(const Frame& frame, bool shownBlink, bool shownCursor) {
  if (renderer_ == nullptr) return;

  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  const SDL_Rect dest = LetterBox(outWidth, outHeight);
  if (dest.w != cacheWidth_ || dest.h != cacheHeight_) {
    cacheValid_.fill(false);
    windowComplete_ = false;
    rasterShown_ = false;
    cacheWidth_ = dest.w;
    cacheHeight_ = dest.h;
  }
  SDL_SetRenderTarget(renderer_, nullptr);

  // A text screen that only blinks is drawn once per phase and then shown from the cache: the
  // title would otherwise cost a full scaling pass at every turn of its blink and cursor.
  constexpr int64_t kCacheMaxPixels = 1920 * 1080;
  const bool cache = targetsWork_ && !frame.graphics && (frameBlinks_ || frameHasCursor_) &&
                     static_cast<int64_t>(dest.w) * dest.h <= kCacheMaxPixels;
  SDL_Texture* texture = nullptr;
  const int slot =
      (frameBlinks_ && !shownBlink ? 1 : 0) | (frameHasCursor_ && !shownCursor ? 2 : 0);
  if (cache) {
    texture = cache_[slot];
    if (!cacheValid_[slot] || texture == nullptr) {
      texture = EnsureTarget(cache_[slot], dest.w, dest.h);
      if (texture != nullptr) {
        DrawCanvas(texture, SDL_Rect{0, 0, dest.w, dest.h}, frame, frameBlinks_ ? shownBlink : true,
                   frameHasCursor_ ? shownCursor : true);
        SDL_SetRenderTarget(renderer_, nullptr);
        cacheValid_[slot] = true;
      }
    }
  }
  if (texture == nullptr) {
    RenderCanvas(frame, shownBlink, shownCursor);
    if (!(softwareRenderer_ && rasterShown_ && DrawChangedRows(dest))) {
      if (dest.w != outWidth || dest.h != outHeight) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
      }
      ScaleCanvas(nullptr, dest);
      SDL_RenderPresent(renderer_);
    }
    shownRaster_ = raster_;
    rasterShown_ = true;
    windowComplete_ = false;
    return;
  }
  rasterShown_ = false;

  // The software renderer keeps the window's pixels between presents: a turn of the blink or
  // the cursor then only needs the cells that changed.
  if (softwareRenderer_ && windowComplete_ && slot != shownSlot_) {
    const int changed = slot ^ shownSlot_;
    std::vector<SDL_Rect> areas;
    if (changed & 1) areas = blinkAreas_;
    if (changed & 2) areas.push_back(cursorArea_);
    // Each area's edges in the window, one pixel wider for the smoothing.
    const auto toX = [&](int x) { return static_cast<int>(int64_t{x} * dest.w / kSurfaceWidth); };
    const auto toY = [&](int y) { return static_cast<int>(int64_t{y} * dest.h / kSurfaceHeight); };
    std::vector<SDL_Rect> updated;
    for (const SDL_Rect& area : areas) {
      const int x0 = std::max(0, toX(area.x) - 1);
      const int y0 = std::max(0, toY(area.y) - 1);
      const int x1 = std::min(dest.w, toX(area.x + area.w) + 2);
      const int y1 = std::min(dest.h, toY(area.y + area.h) + 2);
      const SDL_Rect from{x0, y0, x1 - x0, y1 - y0};
      const SDL_Rect to{dest.x + x0, dest.y + y0, from.w, from.h};
      SDL_RenderCopy(renderer_, texture, &from, &to);
      updated.push_back(to);
    }
    SDL_RenderFlush(renderer_);
    SDL_UpdateWindowSurfaceRects(window_, updated.data(), static_cast<int>(updated.size()));
  } else {
    if (dest.w != outWidth || dest.h != outHeight) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, texture, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }
  windowComplete_ = true;
  shownSlot_ = slot;
}

void SdlWindow::SaveScreenshot(const Frame& frame, bool blink, bool cursor) {
  // The canvas as shown: its 640x350 pixels in the palette's colours, the 4:3 stretch left to
  // the viewer, so each pixel of the game is one pixel of the file.
  RenderCanvas(frame, blink, cursor);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormatFrom(
      rgb_.get(), kSurfaceWidth, kSurfaceHeight, 32, kSurfaceWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (canvas == nullptr) return;
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(canvas, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(canvas);
  if (shot == nullptr) return;
  const std::string name = NextScreenshotName(std::filesystem::current_path());
  IMG_SavePNG(shot, name.c_str());
  SDL_FreeSurface(shot);
}

}  // namespace zorbik
