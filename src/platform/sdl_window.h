// The display: an SDL2 window that shows the machine's 640x350 canvas at 4:3, scaled crisply,
// and saves it as a PNG on F12. Used from the SDL thread only.
#pragma once

#include <SDL_rect.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/text_render.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace zorbik {

// The file name F12 writes in dir: zorbik-NNNN.png, one past the highest number already there.
std::string NextScreenshotName(const std::filesystem::path& dir);

struct WindowOptions {
  // The window's size; 0 for the default 1280x960, made smaller on a smaller screen.
  int width = 0, height = 0;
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
  // The display's refresh period, for pacing the presents.
  int64_t PresentIntervalUs() const { return presentIntervalUs_; }

  // A new picture to show from the next Present on.
  void NewFrame(const Frame& frame);
  // Whether the current picture changes by itself: blinking cells, a cursor.
  bool Blinks() const { return frameBlinks_; }
  bool HasCursor() const { return frameHasCursor_; }
  // Draws frame into the window in the given blink and cursor phases.
  void Present(const Frame& frame, bool blink, bool cursor);
  // The window was resized, exposed or lost its pixels: the next present draws it whole.
  void Invalidate();
  void TargetsReset();
  void ToggleFullscreen();
  void SaveScreenshot(const Frame& frame, bool blink, bool cursor);
  // The window's pixels as shown (0xRRGGBB); false without a window.
  bool ReadPixels(std::vector<uint32_t>& pixels, int& width, int& height);

 private:
  bool CreateWindowAndRenderer(const WindowOptions& options);
  void RenderCanvas(const Frame& frame, bool blink, bool cursor);
  void DrawCanvas(SDL_Texture* target, const SDL_Rect& dest, const Frame& frame, bool blink,
                  bool cursor);
  void ScaleCanvas(SDL_Texture* target, const SDL_Rect& dest);
  bool DrawChangedRows(const SDL_Rect& dest);
  SDL_Texture* EnsureTarget(SDL_Texture*& texture, int width, int height);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* canvas_ = nullptr;  // 640x350, nearest
  SDL_Texture* scaled_ = nullptr;  // an integer multiple of the canvas, linear
  SDL_Texture* band_ = nullptr;    // changed rows, smoothed, before they go to the window
  Raster shownRaster_{};           // what the window shows, when rasterShown_
  bool rasterShown_ = false;
  // Finished pictures of a blinking text screen, by blink and cursor phase.
  std::array<SDL_Texture*, 4> cache_{};
  std::array<bool, 4> cacheValid_{};
  int cacheWidth_ = 0, cacheHeight_ = 0;
  bool softwareRenderer_ = false;
  bool windowComplete_ = false;  // the window shows all of the front frame, from cache slot:
  int shownSlot_ = 0;
  std::vector<SDL_Rect> blinkAreas_;  // canvas areas of the blinking cells and of the cursor
  SDL_Rect cursorArea_{};
  bool targetsWork_ = false;
  int64_t presentIntervalUs_ = 16667;
  bool frameBlinks_ = false, frameHasCursor_ = false;
  Raster raster_{};
  std::unique_ptr<uint32_t[]> rgb_;
};

}  // namespace zorbik
