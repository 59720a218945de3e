// The display: an SDL2 window that shows the machine's 640x350 canvas at 4:3, scaled crisply.
// Used from the SDL thread only.
//
// The cost of a present follows what changed. A present takes the tiles that changed since the
// last (a graphics frame's own pixels, or the text cells drawn again into the window's text
// canvas) and hands their canvas areas to the presenter chosen when the window opened
// (presenters.h), which scales and pushes only those.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/presenters.h"
#include "pc/machine.h"
#include "pc/scaler.h"
#include "pc/text_render.h"

struct SDL_Window;

namespace zorbik {

struct WindowOptions {
  // The window's size; 0 for the default 1280x960, made smaller on a smaller screen.
  int width = 0, height = 0;
  // Automatic follows ZORBIK_PRESENTER where it is set.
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
  // The presenter the window took.
  Presenter PresenterKind() const {
    return presenter_ != nullptr ? presenter_->Kind() : Presenter::Automatic;
  }
  bool PutsToX11() const { return PresenterKind() == Presenter::X11; }
  bool X11SharedMemory() const { return presenter_ != nullptr && presenter_->SharedMemory(); }
  SDL_Window* Handle() const { return window_; }
  // The display's refresh period, for pacing the presents.
  int64_t PresentIntervalUs() const { return presentIntervalUs_; }
  // The X connection, which turns readable when events come; -1 where the window is not on X11.
  int ConnectionFd() const { return connectionFd_; }
  // Whether events read from the connection already wait in Xlib's queue (a reply brings the
  // events before it along), where no look at the connection finds them; false off X11.
  bool EventsRead() const;

  // Makes the presenter ready (the scaler at the window's size), so the first present need not
  // wait for it.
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
  // The window's pixels as shown (0xRRGGBB); false without a window.
  bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height);

 private:
  bool CreateWindow(const WindowOptions& options);
  void DestroyWindow();
  // The cell (row * 80 + column) where frame's cursor shows in this phase, or -1.
  static int CursorCell(const Frame& frame, bool cursorOn);
  void DrawChangedCells(const Frame& frame, bool blink, bool cursor, TileMask& tiles);

  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPresenter> presenter_;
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
  // The canvas areas of a present, kept so that a present allocates nothing.
  std::vector<PixelRect> areas_;
  // Full screen without a window manager: the window covers the screen, and was here before.
  bool screenFilled_ = false;
  PixelRect windowed_;
};

}  // namespace zorbik
