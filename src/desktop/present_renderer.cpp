// An SDL renderer: with a GPU, only the changed tiles go up to a 640x350 texture, and the GPU
// scales the whole picture by the scaling plan every path shares.
#include <SDL.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/presenters.h"
#include "pc/palette.h"
#include "pc/pause_overlay.h"
#include "pc/surface.h"

namespace zorbik {
namespace {

// Whether an OpenGL renderer draws on a software rasteriser.
bool SoftwareGl(SDL_Renderer* renderer) {
  // Returns false whenever the driver cannot be identified, so a renderer is refused only on a
  // positive match.
  SDL_RendererInfo info;
  // Six characters are compared, so "opengles2" passes as well as "opengl"; a renderer of another
  // kind is not asked for a GL string.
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
  // Lower case lets one spelling of each name match. The cast to unsigned char matters because
  // std::tolower is undefined for negative values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
         name.find("software") != std::string::npos;
}

SDL_Rect ToSdl(const PixelRect& r) {
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

// Scales in two steps where render targets work: the canvas texture is enlarged by whole multiples
// into scaled_, then scaled_ is stretched linearly to its place in the window. Without targets the
// canvas texture is drawn there in one step.
class RendererPresenter : public WindowPresenter {
 public:
  // The textures belong to the renderer, so they go first. The null checks also cover a presenter
  // whose Open stopped halfway.
  ~RendererPresenter() override {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  }

  bool Open(SDL_Window* window, const PresenterSettings& settings) {
    // Render targets are asked for first because Push wants an intermediate texture; with flags 0
    // SDL may pick any renderer it has.
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (renderer_ == nullptr) return false;
    // An early return leaves renderer_ set; the destructor frees it when the factory drops the
    // presenter.
    if (settings.refuseSoftwareGl && SoftwareGl(renderer_)) return false;
    targetsWork_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 kSurfaceWidth, kSurfaceHeight);
    if (texture_ == nullptr) return false;
    // With targets this texture is only enlarged by whole multiples, where nearest keeps pixels
    // sharp. Without them it is stretched straight to the window, perhaps by a fraction, so it is
    // filtered linearly.
    SDL_SetTextureScaleMode(texture_, targetsWork_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return true;
  }

  Presenter Kind() const override { return Presenter::Renderer; }
  // The GPU draws the whole window at every present.
  bool NeedsWhole() override { return false; }

  // The areas limit only the upload. The window is then cleared and redrawn in full, so an empty
  // list still presents the canvas as last uploaded.
  void Push(const uint8_t* picture, std::span<const PixelRect> areas, bool whole,
            bool paused) override {
    // Only the changed tiles go up to the texture; the GPU scales the whole picture again.
    const PixelRect all[] = {PixelRect{0, 0, kSurfaceWidth, kSurfaceHeight}};
    for (const PixelRect& r : whole ? std::span<const PixelRect>(all) : areas) Upload(picture, r);

    int outWidth = 0, outHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
    const ScalePlan plan = PlanScaling(outWidth, outHeight);
    const SDL_Rect dest = ToSdl(plan.picture);
    // The clear must reach the window itself, and it blackens what the picture leaves uncovered,
    // since a back buffer's contents cannot be relied on after a present.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const int scaledWidth = kSurfaceWidth * plan.scaleX,
              scaledHeight = kSurfaceHeight * plan.scaleY;
    // The intermediate texture is made again only when the multiples change: with scaleX 2 and
    // scaleY 3 it is 1280x1050, and a resize that keeps both keeps the texture.
    int w = 0, h = 0;
    if (targetsWork_ &&
        (scaled_ == nullptr || SDL_QueryTexture(scaled_, nullptr, nullptr, &w, &h) != 0 ||
         w != scaledWidth || h != scaledHeight)) {
      if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
      // On failure scaled_ stays null, this push takes the direct copy below, and the next push
      // tries again.
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  scaledWidth, scaledHeight);
      if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    if (targetsWork_ && scaled_ != nullptr) {
      SDL_SetRenderTarget(renderer_, scaled_);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      // The target goes back to the window before the second copy; otherwise scaled_ would be
      // drawn onto itself.
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
    } else {
      SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    }
    // The overlay reads back what has just been drawn, so it comes after the copies and before the
    // present.
    if (paused) PausedOver(outWidth, outHeight, plan.picture);
    SDL_RenderPresent(renderer_);
  }

  bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) override {
    SDL_SetRenderTarget(renderer_, nullptr);
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    // The buffer is sized before the read because SDL writes height rows of width * 4 bytes into
    // it.
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                width * 4) == 0;
  }

 private:
  // Turns one canvas area into 32-bit pixels, packed without gaps, so the pitch given to SDL is
  // the area's own width times 4. The area must lie inside the canvas, as nothing is clipped here.
  void Upload(const uint8_t* picture, const PixelRect& r) {
    staging_.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    for (int y = 0; y < r.h; ++y) {
      // For an area at x 8, y 14, row 2 starts at (14 + 2) * 640 + 8 = 10248.
      const uint8_t* from = picture + static_cast<std::size_t>(r.y + y) * kSurfaceWidth + r.x;
      uint32_t* to = staging_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.w);
      for (int x = 0; x < r.w; ++x) {
        // The mask keeps the index within 0 to 15 whatever the upper bits hold.
        const Rgb& c = kPalette[from[x] & 15];
        // A colour of r 170, g 85, b 0 becomes 0xFFAA5500.
        to[x] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
      }
    }
    const SDL_Rect rect = ToSdl(r);
    SDL_UpdateTexture(texture_, &rect, staging_.data(), r.w * 4);
  }

  void PausedOver(int outWidth, int outHeight, const PixelRect& dest) {
    // Drawn once per pause, so the read back costs nothing that matters.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(outWidth) *
                                 static_cast<std::size_t>(outHeight));
    // If the read back fails, the picture is still presented, only without the overlay.
    if (pixels.empty() || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                               pixels.data(), outWidth * 4) != 0) {
      return;
    }
    DrawPauseOverlay(pixels.data(), outWidth, outHeight, outWidth,
                     PictureArea{dest.x, dest.y, dest.w, dest.h});
    // The texture has the output's exact size, so the copy with null rectangles puts each pixel
    // back where it was read.
    SDL_Texture* overlay = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, outWidth, outHeight);
    if (overlay == nullptr) return;
    SDL_UpdateTexture(overlay, nullptr, pixels.data(), outWidth * 4);
    SDL_RenderCopy(renderer_, overlay, nullptr, nullptr);
    SDL_DestroyTexture(overlay);
  }

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // 640x350, the canvas in RGB, nearest
  SDL_Texture* scaled_ = nullptr;   // an integer multiple of the canvas, linear
  bool targetsWork_ = false;
  // Kept between uploads so that its capacity is reused.
  std::vector<uint32_t> staging_;
};

}  // namespace

std::unique_ptr<WindowPresenter> MakeRendererPresenter(SDL_Window* window,
                                                       const PresenterSettings& settings) {
  auto presenter = std::make_unique<RendererPresenter>();
  if (!presenter->Open(window, settings)) return nullptr;
  return presenter;
}

}  // namespace zorbik
