// The scaler's pixels put straight onto an X11 window, a band of rows at a time. SDL's window
// surface keeps a copy of the whole window in the process (4.7 MiB at 1280x960, 8.3 MiB at
// 1920x1080) although a present of play changes a few small areas; the band holds half a
// megabyte, and the server fills the black bars itself. The band is shared memory where the
// server offers it, else the pixels go over the connection. Used from the SDL thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/pause_overlay.h"
#include "pc/scaler.h"

struct SDL_Window;

namespace zorbik {

class X11Presenter {
 public:
  // nullptr when the window is not on X11, or its visual is not 32-bit true colour with a byte
  // for each channel (SDL's window surface serves those). sharedMemory false: never through
  // shared memory.
  static std::unique_ptr<X11Presenter> Create(SDL_Window* window, bool sharedMemory = true);
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // The sixteen colours as the window's pixel values, and the pause overlay's format.
  const WindowPalette& Palette() const { return palette_; }
  OverlayFormat Overlay() const { return overlay_; }
  bool SharedMemory() const;

  // The whole window of scaler's size: the black bars and the picture.
  void PutWhole(const Scaler& scaler, const uint8_t* canvas);
  // The window areas that read the canvas areas.
  void PutAreas(const Scaler& scaler, const uint8_t* canvas,
                std::span<const PixelRect> canvasAreas);
  // A whole window of pixels already made (width x height, in the window's pixel values).
  void PutPixels(const uint32_t* pixels, int width, int height);
  // What the window shows, as 0xRRGGBB.
  bool ReadPixels(std::vector<uint32_t>& pixels, int width, int height);

 private:
  struct X;
  explicit X11Presenter(std::unique_ptr<X> x);
  bool MakeBand();
  // Scales and puts one window area inside the picture, band by band.
  void Put(const Scaler& scaler, const uint8_t* canvas, PixelRect area);
  // The band's rows may be written again: the server has read what was put from them. A
  // present only sends its requests; the band goes on after them.
  void Reuse();

  std::unique_ptr<X> x_;
  WindowPalette palette_{};
  OverlayFormat overlay_{};
  std::size_t used_ = 0;  // band pixels put since the server last caught up
};

}  // namespace zorbik
