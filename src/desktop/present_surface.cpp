// Our scaler's pixels in SDL's window surface: where there is neither a GPU nor an X11 window
// that takes our pixels. The surface holds the whole window in the process.
#include <SDL.h>

#include <vector>

#include "desktop/presenters.h"
#include "pc/palette.h"
#include "pc/pause_overlay.h"

namespace zorbik {
namespace {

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

class SurfacePresenter : public WindowPresenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  Presenter Kind() const override { return Presenter::Surface; }

  void Prepare() override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface != nullptr) Ensure(surface);
  }

  bool NeedsWhole() override {
    // A new size takes a new window surface, whatever the frame did.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    return surface == nullptr || surface != surface_ || scaler_ == nullptr ||
           scaler_->Width() != surface->w || scaler_->Height() != surface->h;
  }

  void Push(const uint8_t* picture, std::span<const PixelRect> areas, bool whole,
            bool paused) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    whole = Ensure(surface) || whole;
    const bool direct = ByteChannels(surface->format);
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
    if (paused) {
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
      rects_.clear();
      for (const PixelRect& r : written_) rects_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
  }

  bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return false;
    width = surface->w;
    height = surface->h;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_ConvertPixels(width, height, surface->format->format, surface->pixels,
                             surface->pitch, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
  }

 private:
  // The scaler for this surface; true when it is new, and the window is drawn whole.
  bool Ensure(SDL_Surface* surface) {
    if (surface == surface_ && scaler_ != nullptr && scaler_->Width() == surface->w &&
        scaler_->Height() == surface->h) {
      return false;
    }
    surface_ = surface;
    scaler_ = std::make_unique<Scaler>(
        surface->w, surface->h,
        ByteChannels(surface->format) ? PaletteIn(surface->format) : RgbPalette());
    return true;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window surface last drawn into
  std::unique_ptr<Scaler> scaler_;
  std::vector<uint32_t> staging_;  // for window surfaces that are not 32-bit
  // The window areas a present wrote, kept so that a present allocates nothing.
  std::vector<PixelRect> written_;
  std::vector<SDL_Rect> rects_;
};

}  // namespace

std::unique_ptr<WindowPresenter> MakeSurfacePresenter(SDL_Window* window,
                                                      const PresenterSettings&) {
  return std::make_unique<SurfacePresenter>(window);
}

}  // namespace zorbik
