// The desktop machine: the window, the keyboard and the speaker tied to the game's thread. The
// game runs on a thread of its own; SDL runs on the thread that calls Run. The two meet only at
// the game's blocking calls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/sdl_keys.h"
#include "desktop/sdl_speaker.h"
#include "desktop/sdl_window.h"
#include "pc/machine.h"
#include "pc/pause_clock.h"

union SDL_Event;

namespace zorbik {

struct SdlOptions {
  bool window = true;  // open the video subsystem and the window
  bool audio = true;   // open an audio device (with the window only)
  // The window's size; 0 for the default 1280x960, made smaller on a smaller screen.
  int windowWidth = 0, windowHeight = 0;
  Presenter presenter = Presenter::Automatic;
};

class SdlMachine : public Machine {
 public:
  explicit SdlMachine(SdlOptions options = {});
  ~SdlMachine() override;
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  bool DisplayPresent() const override { return window_.IsOpen(); }
  // Where F12 saves; the current directory when empty.
  void SetScreenshotDir(std::filesystem::path dir) { window_.SetScreenshotDir(std::move(dir)); }

  // Runs game on its own thread while this thread shows the display and takes the keys, until
  // the game ends. Returns the game's result, or the code of the ProgramExit that ended it.
  int Run(const std::function<int()>& game);

  // Publishes the screen and draws it into the window at once, on the game's thread, for tests
  // and benchmarks that run no game thread (Run's loop paces this itself).
  void PresentNow();
  // The window's pixels as shown (0xRRGGBB), for tests; false without a window.
  bool ReadWindowPixels(std::vector<uint32_t>& pixels, int& width, int& height);

  // The pause, as the Pause key, a lost focus or a minimised window ask for it: the game holds at
  // its next blocking call (or in the wait it sleeps in) until Resume. Any thread may call these.
  void RequestPause();
  void Resume();
  // Whether the game thread is holding in a pause now.
  bool GamePaused() const { return gamePaused_.load(); }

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

  void CloseAll();
  static int WatchForQuit(void* user, SDL_Event* e);
  // The X connection broke: the game saves and the process ends with code 1. Never returns.
  [[noreturn]] void LoseDisplay();

  // Game thread.
  // Publishes the screen before a block of blockUs (-1: until something happens).
  void Publish(int64_t blockUs);
  // At every blocking call: raises ProgramExit when quitting, holds while a pause is asked for.
  void ThrowIfQuitting();
  void HoldWhilePaused(std::unique_lock<std::mutex>& lock);
  void SleepUntil(int64_t deadlineUs);
  // The monotonic clock itself, pauses included.
  int64_t RawMicros() const;

  // SDL thread.
  void EventLoop();
  void HandleEvent(const SDL_Event& e);
  // The next event, waiting up to timeoutMs, or until the game thread wakes this one; false when
  // none came.
  bool WaitEvent(SDL_Event& e, int timeoutMs);
  // How long the loop may wait when nothing is due, where a signal wakes it by itself.
  int64_t QuietWaitUs(int64_t rawUs) const;
  // An event already in SDL's queue; where the loop waits on the connection itself, without
  // another look at the connection.
  bool QueuedEvent(SDL_Event& e);
  // A key-down while paused or asked to pause: true when it resumed the game and is swallowed.
  bool ResumeKey(const SDL_Event& e);
  void PushKey(int code, bool extended);
  void RequestQuit();
  bool FramePublished();
  bool TakeFrame();
  // nowUs: the game time, whose blink and cursor phase it shows.
  void Present(int64_t nowUs);
  void WakeDisplay();
  // The 60 Hz refresh count at a time, and the blink and cursor phases it shows.
  static int64_t RefreshAt(int64_t us);
  static void PhasesAt(int64_t us, bool& blink, bool& cursor);
  // When the picture shown next changes by itself (blink, cursor), or -1 for never.
  int64_t NextPhaseChangeUs(int64_t nowUs) const;
  bool PhaseChanged(int64_t nowUs) const;

  const int64_t epochNs_;
  // Game thread: the local time of the last second ReadTime saw.
  std::time_t readTimeSeconds_ = -1;
  std::tm readTimeLocal_{};

  // Display (SDL thread).
  SdlWindow window_;
  uint32_t wakeEvent_ = 0;
  int wakeFd_ = -1;  // an eventfd, where the window is on X11
  int64_t lastPumpUs_ = 0;
  int64_t pumpPaceUntilUs_ = 0;  // pump every kPumpEveryUs until then
  int64_t lastPresentUs_ = -1'000'000;
  bool dirty_ = true;
  bool shownBlink_ = true, shownCursor_ = true;
  bool frameValid_ = false;
  // A frame was taken since the last present; the last present showed one.
  bool frameTaken_ = false, framesComing_ = false;
  KeyTranslator translator_;
  // The tiles taken since the last present; nullopt: all of them.
  std::optional<TileMask> pendingTiles_;

  // Frames. shared_ holds what the game thread last published: it compares the screen with it
  // and copies in the tiles that changed (text cells are compared with published_, outside the
  // lock, whose pixels are never used); the display thread copies them on into front_, the
  // frame it shows. Only changed tiles are ever copied.
  BlankFrame published_, shared_, front_;
  bool publishedOnce_ = false;
  int64_t lastPublishUs_ = -1'000'000;
  std::mutex frameMutex_;
  bool sharedFresh_ = false;  // shared_ holds changes the display has not taken
  bool sharedAll_ = false;    // ... of the whole picture
  TileMask sharedTiles_;
  // The surface's tile counts at the last look, and which surface they were of.
  std::array<uint32_t, kTileCount> seenTileWrites_{};
  const Surface* publishedFrom_ = nullptr;
  std::atomic<bool> wakePending_{false};

  // Keys and the end of the program.
  std::mutex mutex_;
  std::condition_variable keyCv_, quitCv_;
  std::deque<Key> keys_;
  bool halfRead_ = false;  // the 0 of the front extended key has been read
  bool quit_ = false;
  std::atomic<bool> quitting_{false};     // quit_, for a look without the lock
  std::atomic<bool> gameFinished_{true};  // true while no game runs
  std::atomic<int> quitCode_{0};          // the code of the ProgramExit a quit raises
  std::condition_variable finishedCv_;
  int64_t idlePollUs_ = -1;  // when KeyWaiting last found nothing with no wait since

  // Pause: the game's clock, the request (under mutex_), whether the game holds in it now.
  PauseClock clock_;
  bool pauseRequested_ = false;
  std::atomic<bool> gamePaused_{false};
  bool pauseShown_ = false;  // the window shows the dimmed picture
  int resumeScancode_ = -1;  // the key that resumed: its text and repeats are swallowed too
  bool swallowResumeText_ = false;

  SdlSpeaker speaker_;
  bool openAudio_ = false;  // open the speaker after the first present
};

}  // namespace zorbik
