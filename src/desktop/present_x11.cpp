// Our scaler's pixels put straight onto the X11 window through the band of sdl_x11_present.*:
// without a GPU on X11, the window's pixels are never all held in the process.
#include <SDL.h>

#include <vector>

#include "desktop/presenters.h"
#include "desktop/sdl_x11_present.h"
#include "pc/pause_overlay.h"

namespace zorbik {
namespace {

// Keeps a scaler that matches the window's size in pixels and hands it to the X11 presenter, which
// does the putting. The scaler is built with that presenter's palette, so its pixels are already
// in the form the window takes.
class BandPresenter : public WindowPresenter {
 public:
  BandPresenter(SDL_Window* window, std::unique_ptr<X11Presenter> x11)
      : window_(window), x11_(std::move(x11)) {}

  Presenter Kind() const override { return Presenter::X11; }
  bool SharedMemory() const override { return x11_->SharedMemory(); }

  // Building the scaler here spares the first push that work, provided the size has not changed by
  // then.
  void Prepare() override {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    Ensure(width, height);
  }

  bool NeedsWhole() override {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    return scaler_ == nullptr || scaler_->Width() != width || scaler_->Height() != height;
  }

  void Push(const uint8_t* picture, std::span<const PixelRect> areas, bool whole,
            bool paused) override {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    // An empty window has nothing to show, and no scaler is made for it here.
    if (width <= 0 || height <= 0) return;
    // Ensure stands on the left so that it runs even when whole is already true; the other way
    // round, the short circuit could leave scaler_ null or at the old size. A new scaler forces a
    // whole draw.
    whole = Ensure(width, height) || whole;
    // The overlay needs whole as well as paused: it is laid over a complete window image, which a
    // push of areas does not have.
    if (whole && paused) {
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
  }

  bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) override {
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    return x11_->ReadPixels(pixels, width, height);
  }

 private:
  // Returns true when it made a new scaler, which tells Push that nothing drawn at the old size
  // can be kept.
  bool Ensure(int width, int height) {
    if (scaler_ != nullptr && scaler_->Width() == width && scaler_->Height() == height) {
      return false;
    }
    scaler_ = std::make_unique<Scaler>(width, height, x11_->Palette());
    return true;
  }

  SDL_Window* window_;
  std::unique_ptr<X11Presenter> x11_;
  std::unique_ptr<Scaler> scaler_;
};

}  // namespace

std::unique_ptr<WindowPresenter> MakeX11Presenter(SDL_Window* window,
                                                  const PresenterSettings& settings) {
  std::unique_ptr<X11Presenter> x11 = X11Presenter::Create(window, settings.sharedMemory);
  // A null result lets the caller go on to the next presenter in its order.
  if (x11 == nullptr) return nullptr;
  return std::make_unique<BandPresenter>(window, std::move(x11));
}

}  // namespace zorbik
