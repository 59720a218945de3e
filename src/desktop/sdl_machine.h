// The desktop machine: the window, the input devices and the speaker tied to the game's thread.
// The game runs on a thread of its own; SDL runs on the thread that calls Run, the display
// thread. The two meet only at the game's blocking calls, where the game publishes its screen
// (frame_handover.h) and reads the key buffer. The display thread's loop takes the frames,
// presents them when the pacer says (present_pacer.h), and waits on its event source
// (event_sources.h), whose events go to the input devices (input_devices.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "desktop/event_sources.h"
#include "desktop/frame_handover.h"
#include "desktop/input_devices.h"
#include "desktop/present_pacer.h"
#include "desktop/sdl_controller.h"
#include "desktop/sdl_speaker.h"
#include "desktop/sdl_window.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pause_clock.h"
#include "pc/real_time_clock.h"

namespace zorbik {

struct SdlOptions {
  bool window = true;  // open the video subsystem and the window
  bool audio = true;   // open an audio device (with the window only)
  // The window's size; 0 for the default 1280x960, made smaller on a smaller screen.
  int windowWidth = 0, windowHeight = 0;
  Presenter presenter = Presenter::Automatic;
};

class SdlMachine : public Machine, private InputSink {
 public:
  explicit SdlMachine(SdlOptions options = {});
  ~SdlMachine() override;
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  bool DisplayPresent() const override { return window_.IsOpen(); }
  // Where F12 saves; the current directory when empty.
  void SetScreenshotDir(std::filesystem::path dir) { screenshotDir_ = std::move(dir); }
  // Another input device beside the keyboard; before Run.
  void AddInputDevice(std::unique_ptr<InputDevice> device) {
    devices_.push_back(std::move(device));
  }

  // Runs game on its own thread while this thread shows the display and takes the inputs, until
  // the game ends. Returns the game's result, or the code of the ProgramExit that ended it.
  int Run(const std::function<int()>& game);

  // Publishes the screen and draws it into the window at once, on the game's thread, for tests
  // and benchmarks that run no game thread (Run's loop paces this itself).
  void PresentNow();
  // The window's pixels as shown (0xRRGGBB), for tests; false without a window.
  bool ReadWindowPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
    return window_.ReadPixels(pixels, width, height);
  }

  // The pause, as the Pause key, a lost focus or a minimised window ask for it: the game holds at
  // its next blocking call (or in the wait it sleeps in) until Resume. Any thread may call these.
  void RequestPause() override;
  void Resume() override;
  // Whether the game thread is holding in a pause now.
  bool GamePaused() const { return gamePaused_.load(); }
  // A key from any input device into the PC's key buffer (dropped when it is full). Any thread.
  void PostKey(const KeyEvent& e) override;

  void Wait(int ms) override;
  void WaitRetrace() override;
  bool KeyWaiting() override;
  int ReadKeyCode() override;
  void StartTone(int hz) override;
  void StopTone() override;
  TimeOfDay ReadTime() override;
  DateOfDay ReadDate() override;
  int64_t MonotonicMicros() override;
  void SetAcceptKey(int code) override;

 private:
  void CloseAll();
  // The X connection broke: the game saves and the process ends with code 1. Never returns.
  [[noreturn]] void LoseDisplay();
  static int WatchForQuit(void* user, SDL_Event* e);
  void RequestQuit();
  // The monotonic clock itself, pauses included.
  int64_t RawMicros() const;

  // Game thread.
  // Publishes the screen before a block of blockUs (-1: until something happens).
  void Publish(int64_t blockUs);
  // At every blocking call: raises ProgramExit when quitting, holds while a pause is asked for.
  void ThrowIfQuitting();
  void HoldWhilePaused(std::unique_lock<std::mutex>& lock);
  void SleepUntil(int64_t deadlineUs);
  // force: wake the display thread even where it holds wakes back.
  void WakeDisplay(bool force = false);

  // Display thread.
  void EventLoop();
  void TakeFrame();
  void Present();
  void HandleEvent(const SDL_Event& e);
  // Whether an input device needs SDL's inputs polled; the event source follows it.
  void FollowPolling();
  bool PauseAsked() override;
  void ToggleFullscreen() override;
  void SaveScreenshot() override;

  const int64_t epochNs_;
  RealTimeClock calendar_;
  int64_t lastPublishUs_ = -1'000'000;
  // Frames still to publish at once: the game has just read a key, and its answer shows
  // without waiting for the display's pace.
  int urgentFrames_ = 0;
  int64_t idlePollUs_ = -1;  // when KeyWaiting last found nothing with no wait since
  // For bench/latency.py: the monotonic times (us) of the frames handed over (positive) and of
  // the presents (negative), written at the end to the file ZORBIK_PUBLISH_LOG names.
  std::vector<int64_t> publishLog_;
  std::mutex publishLogMutex_;
  const char* publishLogPath_ = nullptr;

  // Display thread.
  SdlWindow window_;
  std::unique_ptr<EventSource> events_;
  PresentPacer pacer_{16667};
  std::vector<std::unique_ptr<InputDevice>> devices_;
  SdlController* controller_ = nullptr;  // one of devices_
  int64_t pollEveryUs_ = 0;              // how often SDL is pumped for the devices' sake; 0 never
  bool pauseShown_ = false;              // the window shows the dimmed picture
  std::filesystem::path screenshotDir_;

  FrameHandover frames_;

  // Keys and the end of the program.
  std::mutex mutex_;
  std::condition_variable keyCv_, quitCv_;
  KeyBuffer keys_;
  bool quit_ = false;
  std::atomic<bool> quitting_{false};     // quit_, for a look without the lock
  std::atomic<bool> gameFinished_{true};  // true while no game runs
  std::atomic<int> quitCode_{0};          // the code of the ProgramExit a quit raises
  std::condition_variable finishedCv_;

  // Pause: the game's clock, the request (under mutex_), whether the game holds in it now.
  PauseClock clock_;
  bool pauseRequested_ = false;
  std::atomic<bool> gamePaused_{false};

  SdlSpeaker speaker_;
  bool openAudio_ = false;  // open the speaker after the first present
};

}  // namespace zorbik
