// The ways of making the window's pixels from the 640x350 canvas, as a table tried in order:
// an SDL renderer on a real GPU, our scaler's pixels put straight onto an X11 window through a
// small band, or our scaler's pixels in SDL's window surface, which every window has. The choice
// is made once, when the window opens; ZORBIK_PRESENTER=renderer|x11|surface asks for one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pc/scaler.h"

struct SDL_Window;

namespace zorbik {

// Automatic takes the renderer only on a real GPU, else X11 where the window is on X11 and can
// take it, else the window surface.
enum class Presenter { Automatic, Surface, X11, Renderer };

// One way of showing the canvas in a window. Used from the display thread only.
class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  virtual Presenter Kind() const = 0;
  // Makes ready what the first present would otherwise wait for.
  virtual void Prepare() {}
  // Whether the next push must draw the window whole: its size or its surface changed.
  virtual bool NeedsWhole() = 0;
  // Shows the canvas areas of picture (640x350 colour indices) that changed, or all of it when
  // whole. paused: the picture dimmed with the pause's words over it, drawn whole.
  virtual void Push(const uint8_t* picture, std::span<const PixelRect> areas, bool whole,
                    bool paused) = 0;
  // The window's pixels as shown (0xRRGGBB).
  virtual bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height) = 0;
  // X11: whether the band is shared memory.
  virtual bool SharedMemory() const { return false; }
};

// The order to try presenters in: asked (a program's own choice) wins, then the environment's
// ZORBIK_PRESENTER (env, may be null), then the automatic order. After an asked one come the
// others that can stand in for it; the window surface, which never fails, comes last.
struct PresenterChoice {
  std::vector<Presenter> order;
  // A renderer taken automatically is given up when OpenGL runs on the CPU (llvmpipe): our
  // scaler costs far less there.
  bool refuseSoftwareGl = false;
  // ZORBIK_PRESENTER held a name we do not know (it is passed over).
  bool unknownEnv = false;
};
PresenterChoice ChoosePresenters(Presenter asked, const char* env, bool gpu);
// renderer, x11, surface; Automatic for any other name.
Presenter PresenterNamed(std::string_view name);
const char* PresenterName(Presenter p);

struct PresenterSettings {
  // X11 puts through shared memory where the server offers it; false puts over the connection.
  bool sharedMemory = true;
  bool refuseSoftwareGl = false;
};

// The presenter of that kind for window, or nullptr where it cannot serve there. A renderer that
// failed may have changed the window for OpenGL: the window is made again before the next try.
std::unique_ptr<WindowPresenter> MakePresenter(Presenter kind, SDL_Window* window,
                                               const PresenterSettings& settings);

// The three kinds, each in a file of its own.
std::unique_ptr<WindowPresenter> MakeRendererPresenter(SDL_Window* window,
                                                       const PresenterSettings& settings);
std::unique_ptr<WindowPresenter> MakeX11Presenter(SDL_Window* window,
                                                  const PresenterSettings& settings);
std::unique_ptr<WindowPresenter> MakeSurfacePresenter(SDL_Window* window,
                                                      const PresenterSettings& settings);

// Whether /dev/dri holds a GPU.
bool GpuPresent();

}  // namespace zorbik
