// The desktop machine: an SDL2 window, keyboard and audio device. The game runs on a thread of
// its own; SDL runs on the thread that calls Run. The two meet only at the game's blocking calls.
#pragma once

#include <SDL_rect.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl_keys.h"
#include "platform/text_render.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace zorbik {

// The speaker: a square wave at the frequency of the last tone. Changes carry the game clock's
// time and sound at the matching sample a fixed latency later, so a 20 ms tone lasts 20 ms
// however the audio callbacks fall.
class SquareWaveSynth {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int64_t kLatencyUs = 20000;
  static constexpr int16_t kAmplitude = 6000;

  // hz 0 is silence. Called from the game thread.
  void SetTone(int64_t atUs, int hz);
  // Fills one device buffer requested at game time nowUs. Called from the audio thread.
  void Fill(int16_t* out, int count, int64_t nowUs);

 private:
  std::mutex mutex_;
  std::deque<std::pair<int64_t, int>> changes_;
  bool started_ = false;
  double nextSampleUs_ = 0;  // game time that the next sample plays
  int hz_ = 0;
  double phase_ = 0;  // 0 to 1 through one period
};

// The file name F12 writes in dir: zorbik-NNNN.png, one past the highest number already there.
std::string NextScreenshotName(const std::filesystem::path& dir);

struct SdlOptions {
  bool window = true;  // open the video subsystem and the window
  bool audio = true;   // open an audio device (with the window only)
  // The window's size; 0 for the default 1280x960, made smaller on a smaller screen.
  int windowWidth = 0, windowHeight = 0;
};

class SdlMachine : public Machine {
 public:
  explicit SdlMachine(SdlOptions options = {});
  ~SdlMachine() override;
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  bool DisplayPresent() const override { return window_ != nullptr; }
  // Where F12 saves; the current directory when empty.
  void SetScreenshotDir(std::filesystem::path dir) { screenshotDir_ = std::move(dir); }

  // Runs game on its own thread while this thread shows the display and takes the keys, until
  // the game ends. Returns the game's result, or the code of the ProgramExit that ended it.
  int Run(const std::function<int()>& game);

  // Draws the newest published frame into the window at once (Run's loop paces this itself).
  void PresentNow();
  // The window's pixels as shown (0xRRGGBB), for tests; false without a window.
  bool ReadWindowPixels(std::vector<uint32_t>& pixels, int& width, int& height);

  void Wait(int ms) override;
  void WaitRetrace() override;
  bool KeyWaiting() override;
  int ReadKeyCode() override;
  void StartTone(int hz) override;
  void StopTone() override;
  TimeOfDay ReadTime() override;
  DateOfDay ReadDate() override;
  int64_t MonotonicMicros() override;

 private:
  // One key in the buffer: a character, or 0 and a scan code.
  struct Key {
    int code;
    bool extended;
  };
  static constexpr std::size_t kBufferKeys = 15;

  bool OpenDisplay(const SdlOptions& options);
  bool CreateWindowAndRenderer(const SdlOptions& options);
  void OpenAudio();
  void CloseAll();
  static void FillAudio(void* user, unsigned char* stream, int len);
  static int WatchForQuit(void* user, SDL_Event* e);

  // Game thread.
  void Publish();
  void ThrowIfQuitting();
  void SleepUntil(int64_t deadlineUs);

  // SDL thread.
  void EventLoop();
  void HandleEvent(const SDL_Event& e);
  void PushKey(int code, bool extended);
  void RequestQuit();
  bool TakeFrame();
  void RenderCanvas(bool blink, bool cursor);
  void DrawCanvas(SDL_Texture* target, const SDL_Rect& dest, bool blink, bool cursor);
  void ScaleCanvas(SDL_Texture* target, const SDL_Rect& dest);
  bool DrawChangedRows(const SDL_Rect& dest);
  SDL_Texture* EnsureTarget(SDL_Texture*& texture, int width, int height);
  void Present(int64_t nowUs);
  void SaveScreenshot();
  void WakeDisplay();
  // The 60 Hz refresh count at a time, and the blink and cursor phases it shows.
  static int64_t RefreshAt(int64_t us);
  static void PhasesAt(int64_t us, bool& blink, bool& cursor);
  // When the picture shown next changes by itself (blink, cursor), or -1 for never.
  int64_t NextPhaseChangeUs(int64_t nowUs) const;
  bool PhaseChanged(int64_t nowUs) const;

  const int64_t epochNs_;

  // Display (SDL thread).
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
  uint32_t wakeEvent_ = 0;
  int64_t presentIntervalUs_ = 16667;
  int64_t lastPresentUs_ = -1'000'000;
  bool dirty_ = true;
  bool shownBlink_ = true, shownCursor_ = true;
  bool frameValid_ = false, frameBlinks_ = false, frameHasCursor_ = false;
  KeyTranslator translator_;
  Raster raster_{};
  std::unique_ptr<uint32_t[]> rgb_;

  // Frames: the game fills back_, swaps it with mid_; the display swaps mid_ into front_.
  std::mutex frameMutex_;
  std::unique_ptr<Frame> back_, mid_, front_;
  bool midFresh_ = false;
  std::atomic<bool> wakePending_{false};

  // Keys and the end of the program.
  std::mutex mutex_;
  std::condition_variable keyCv_, quitCv_;
  std::deque<Key> keys_;
  bool halfRead_ = false;  // the 0 of the front extended key has been read
  bool quit_ = false;
  std::atomic<bool> quitting_{false};  // quit_, for a look without the lock
  std::atomic<bool> gameFinished_{false};
  std::condition_variable finishedCv_;
  int64_t idlePollUs_ = -1;  // when KeyWaiting last found nothing with no wait since

  // Speaker.
  uint32_t audioDevice_ = 0;
  SquareWaveSynth synth_;

  std::filesystem::path screenshotDir_;
};

}  // namespace zorbik
