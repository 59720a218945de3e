// The display: an SDL2 window that shows the machine's 640x350 canvas at 4:3, scaled crisply,
// and saves it as a PNG on F12. Used from the SDL thread only.
//
// The cost of a present follows what changed. A present takes the tiles that changed since the
// last (a graphics frame's own pixels, or the text cells drawn again into the window's canvas),
// scales only their window areas and pushes only those: without a GPU straight onto the X11
// window through a small band (or into SDL's window surface where there is no X11), with one
// into a 640x350 texture that the GPU scales.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/sdl_x11_present.h"
#include "pc/machine.h"
#include "pc/scaler.h"
#include "pc/text_render.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace zorbik {

// The file name F12 writes in dir: zorbik-NNNN.png, one past the highest number already there.
std::string NextScreenshotName(const std::filesystem::path& dir);

// How the window's pixels are made: by our scaler, put straight onto an X11 window (X11) or
// into SDL's window surface (Surface), or by the GPU through an SDL renderer. Automatic takes the
// renderer only on a real GPU, else X11 where the window is on X11 and can take it.
enum class Presenter { Automatic, Surface, X11, Renderer };

struct WindowOptions {
  // The window's size; 0 for the default 1280x960, made smaller on a smaller screen.
  int width = 0, height = 0;
  Presenter presenter = Presenter::Automatic;
  // X11 puts through shared memory where the server offers it; false puts over the connection,
  // as to a server on another machine.
  bool sharedMemory = true;
};

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow() { Close(); }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Opens the video subsystem on a real display (or the one SDL_VIDEODRIVER asks for) and the
  // window; false when there is none.
  bool Open(const WindowOptions& options);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  bool UsesRenderer() const { return renderer_ != nullptr; }
  bool PutsToX11() const { return x11_ != nullptr; }
  bool X11SharedMemory() const { return x11_ != nullptr && x11_->SharedMemory(); }
  SDL_Window* Handle() const { return window_; }
  // The display's refresh period, for pacing the presents.
  int64_t PresentIntervalUs() const { return presentIntervalUs_; }
  // The X connection, which turns readable when events come; -1 where the window is not on X11.
  int ConnectionFd() const { return connectionFd_; }
  // Whether events read from the connection already wait in Xlib's queue (a reply brings the
  // events before it along), where no look at the connection finds them; false off X11.
  bool EventsRead() const;

  // Makes the window surface and the scaler ready, so the first present need not wait for them.
  void Prepare();
  // A new frame arrived: notes whether it changes by itself (blinking cells, a cursor).
  void NewFrame(const Frame& frame);
  bool Blinks() const { return frameBlinks_; }
  bool HasCursor() const { return frameHasCursor_; }

  // Shows frame in the given blink and cursor phases. changed: the tiles of a graphics frame
  // that changed since the last Present (text frames are compared cell by cell here), or
  // nullopt for all of them.
  void Present(const Frame& frame, const std::optional<TileMask>& changed, bool blink, bool cursor);
  // The window was resized, exposed or lost its pixels: the next present draws it whole.
  void Invalidate() { windowValid_ = false; }
  // While paused, presents show the picture dimmed with the window's own "PAUSED" over it.
  void SetPaused(bool paused) {
    if (paused != paused_) windowValid_ = false;
    paused_ = paused;
  }
  void ToggleFullscreen();
  // F12: the canvas as shown, as the next zorbik-NNNN.png in the screenshot folder.
  // False, with the reason on stderr, when the picture could not be saved.
  bool SaveScreenshot(const Frame& frame, bool blink, bool cursor);
  // Where F12 saves; the current directory when empty.
  void SetScreenshotDir(std::filesystem::path dir) { screenshotDir_ = std::move(dir); }
  // The window's pixels as shown (0xRRGGBB); false without a window.
  bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height);

 private:
  bool CreateWindow(const WindowOptions& options, bool renderer);
  void DestroyWindow();
  // The areas of picture (640x350 colour indices) that changed go to the window; all of it
  // when the window needs it.
  void PushSurface(const uint8_t* picture, const std::vector<PixelRect>& areas, bool whole);
  void PushX11(const uint8_t* picture, const std::vector<PixelRect>& areas, bool whole);
  // The window's size in pixels.
  void PixelSize(int& width, int& height) const;
  void PushRenderer(const uint8_t* picture, const std::vector<PixelRect>& areas, bool whole);
  void EnsureScaler(int width, int height, const WindowPalette& palette);
  void PausedOverRenderer(int outWidth, int outHeight, const PixelRect& dest);
  // The cell (row * 80 + column) where frame's cursor shows in this phase, or -1.
  static int CursorCell(const Frame& frame, bool cursorOn);
  void DrawChangedCells(const Frame& frame, bool blink, bool cursor, TileMask& tiles);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // 640x350, the canvas in RGB, nearest
  SDL_Texture* scaled_ = nullptr;   // an integer multiple of the canvas, linear
  bool targetsWork_ = false;
  SDL_Surface* surface_ = nullptr;  // the window surface last drawn into
  std::unique_ptr<X11Presenter> x11_;
  std::unique_ptr<Scaler> scaler_;
  std::vector<uint32_t> staging_;  // for window surfaces that are not 32-bit
  int64_t presentIntervalUs_ = 16667;
  int connectionFd_ = -1;
  void* xDisplay_ = nullptr;  // the X connection, where connectionFd_ is one

  // The text screen as the window shows it, in colour indices; a graphics frame is shown from
  // its own pixels.
  Raster canvas_{};
  bool framePresented_ = false;  // since the window was made
  // The text screen canvas_ shows, when textShown_: its cells, its blink phase and the cell
  // whose cursor shows (-1 for none).
  bool textShown_ = false;
  TextCells shownCells_{};
  bool shownBlink_ = true;
  int shownCursor_ = -1;
  bool windowValid_ = false;
  bool frameBlinks_ = false, frameHasCursor_ = false;
  bool paused_ = false;
  // The canvas areas of a present and the window areas it wrote, kept so that a present
  // allocates nothing.
  std::vector<PixelRect> areas_, written_;
  // Full screen without a window manager: the window covers the screen, and was here before.
  bool screenFilled_ = false;
  PixelRect windowed_;
  std::filesystem::path screenshotDir_;
};

}  // namespace zorbik
