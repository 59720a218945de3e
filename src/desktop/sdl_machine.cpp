#include "desktop/sdl_machine.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "desktop/lost_display.h"
#include "desktop/screenshot.h"
#include "desktop/sdl_controller.h"
#include "desktop/sdl_keyboard.h"
#include "desktop/stop_signals.h"
#include "desktop/x_errors.h"
#include "pc/speaker.h"

namespace zorbik {
namespace {

using Clock = std::chrono::steady_clock;

// The main thread without a window looks at signals at least this often.
constexpr int64_t kIdleWakeUs = 100'000;
// The game thread's own look at signals, for a display thread that cannot pass one on (stuck
// in a call to a display server that no longer answers): the score is still saved.
constexpr int64_t kGameStopLookUs = 500'000;
// A KeyWaiting loop that never waits is held to this pace, so a polling loop costs little CPU.
constexpr int64_t kIdlePollUs = 1000;
// Blocking calls shorter than this publish the screen at most this often: the display shows a
// frame per refresh anyway, and play makes hundreds of such calls a second. Longer blocks
// always publish first, so the picture never stands still behind the game.
constexpr int64_t kPublishEveryUs = 1'000'000 / 120;
// After a key is read, the frames that show at once: the step that answers it, and the second
// one of a turn back.
constexpr int kUrgentFramesAfterKey = 2;
// Once the game has saved on its way out, closing the window may wait this long at most for a
// display server that no longer answers.
constexpr int kCloseDeadlineMs = 2000;
// A lost display waits this long at most for the game's save (which waits up to 5 s for the
// score file's lock) before the process ends.
constexpr int64_t kLostDisplaySaveUs = 10'000'000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void ReduceTimerSlack() {
  // The default 50 us of slack would be most of a wait's overshoot.
  static thread_local const bool done = [] {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return true;
  }();
  (void)done;
}

}  // namespace

// --- Opening and closing
// ---------------------------------------------------------------------------

SdlMachine::SdlMachine(SdlOptions options) : epochNs_(NowNs()) {
  // Signals end the game through its blocking calls, not through SDL's event queue; one that
  // comes while the machine still opens is kept for Run.
  InstallStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  publishLogPath_ = std::getenv("ZORBIK_PUBLISH_LOG");
  if (publishLogPath_ != nullptr) publishLog_.reserve(1 << 20);
  if (!options.window) return;
  InstallXErrorHandler();
  WatchForLostDisplay([this] { LoseDisplay(); });
  if (!window_.Open(WindowOptions{.width = options.windowWidth,
                                  .height = options.windowHeight,
                                  .presenter = options.presenter})) {
    // Say why on stderr; stdout is kept for the game's own "Graphics error".
    const char* why = SDL_GetError();
    if (why != nullptr && *why != '\0') std::fprintf(stderr, "display: %s\n", why);
    CloseAll();
    return;
  }
  events_ = MakeX11EventSource(window_, [this] { return RawMicros(); });
  if (events_ == nullptr) events_ = MakeSdlEventSource();
  SetSignalWake(events_->SignalWakeFd());
  pacer_ = PresentPacer(window_.PresentIntervalUs());
  devices_.push_back(std::make_unique<SdlKeyboard>());
  auto controller = std::make_unique<SdlController>();
  controller_ = controller.get();
  devices_.push_back(std::move(controller));
  // A quit is seen as SDL sends it, before the event queue, which drops events when full.
  SDL_AddEventWatch(WatchForQuit, this);
  SDL_StartTextInput();
  openAudio_ = options.audio;
}

SdlMachine::~SdlMachine() {
  CloseAll();
  DisarmExitDeadline();
  WatchForLostDisplay({});  // this machine no longer answers for a connection
}

void SdlMachine::LoseDisplay() {
  // Inside the Xlib call on the display thread that met the break: the game thread saves the run
  // as N does, and the process ends here, with no more word to the dead connection.
  std::fputs("zorbik: the connection to the display was lost\n", stderr);
  quitCode_ = 1;
  RequestQuit();
  std::unique_lock lock(mutex_);
  finishedCv_.wait_for(lock, std::chrono::microseconds(kLostDisplaySaveUs),
                       [this] { return gameFinished_.load(); });
  EndProcess(1);
}

void SdlMachine::CloseAll() {
  if (publishLogPath_ != nullptr) {
    if (std::FILE* f = std::fopen(publishLogPath_, "w")) {
      for (const int64_t us : publishLog_) std::fprintf(f, "%lld\n", static_cast<long long>(us));
      std::fclose(f);
    }
    publishLogPath_ = nullptr;
  }
  SDL_DelEventWatch(WatchForQuit, this);
  speaker_.Close();
  // No stop signal's handler may write the wake after it closed and its number went to another
  // file.
  WithStopSignalsBlocked([this] {
    SetSignalWake(-1);
    events_.reset();
  });
  controller_ = nullptr;
  devices_.clear();
  window_.Close();
  SDL_Quit();
}

// --- The game thread's side
// -------------------------------------------------------------------------

int64_t SdlMachine::RawMicros() const {
  return (NowNs() - epochNs_) / 1000;
}

int64_t SdlMachine::MonotonicMicros() {
  // The game's clock stands still while it is paused.
  return clock_.GameTime(RawMicros());
}

void SdlMachine::SetAcceptKey(int code) {
  if (controller_ != nullptr) controller_->SetAcceptKey(code);
}

void SdlMachine::ThrowIfQuitting() {
  if (StopSignalled()) RequestQuit();
  if (quitting_) throw ProgramExit{quitCode_.load()};
  std::unique_lock lock(mutex_);
  if (quit_) throw ProgramExit{quitCode_.load()};
  HoldWhilePaused(lock);
}

void SdlMachine::HoldWhilePaused(std::unique_lock<std::mutex>& lock) {
  if (!pauseRequested_) return;
  Publish(-1);  // the picture the pause shows is the newest
  clock_.Pause(RawMicros());
  speaker_.SetSilent(true);
  gamePaused_ = true;
  WakeDisplay();
  // In slices, so that a stop signal ends the pause too.
  while (!quitCv_.wait_for(lock, std::chrono::microseconds(kGameStopLookUs),
                           [this] { return quit_ || !pauseRequested_; })) {
    if (StopSignalled()) {
      lock.unlock();
      RequestQuit();
      lock.lock();
    }
  }
  clock_.Resume(RawMicros());
  gamePaused_ = false;
  speaker_.SetSilent(false);
  WakeDisplay();
  if (quit_) throw ProgramExit{quitCode_.load()};
}

void SdlMachine::RequestPause() {
  {
    std::lock_guard lock(mutex_);
    pauseRequested_ = true;
  }
  keyCv_.notify_all();
  quitCv_.notify_all();
}

void SdlMachine::Resume() {
  {
    std::lock_guard lock(mutex_);
    pauseRequested_ = false;
  }
  quitCv_.notify_all();
}

void SdlMachine::Publish(int64_t blockUs) {
  if (!Attached()) return;
  const int64_t now = MonotonicMicros();
  const bool urgent = urgentFrames_ > 0;
  if (!urgent && blockUs >= 0 && blockUs < kPublishEveryUs &&
      now - lastPublishUs_ < kPublishEveryUs) {
    return;
  }
  lastPublishUs_ = now;
  if (!frames_.Publish(*AttachedSurface(), *AttachedConsole(), urgent)) return;
  if (urgent) --urgentFrames_;
  WakeDisplay(urgent);
  if (publishLogPath_ != nullptr) {
    std::lock_guard lock(publishLogMutex_);
    publishLog_.push_back(NowNs() / 1000);
  }
}

void SdlMachine::WakeDisplay(bool force) {
  if (events_ != nullptr) events_->Wake(force);
}

void SdlMachine::SleepUntil(int64_t deadlineUs) {
  ReduceTimerSlack();
  std::unique_lock lock(mutex_);
  // The deadline is on the game's clock: a pause in the middle of the sleep holds it there, and
  // the rest of the wait follows the resume. In slices, so that a stop signal ends a long wait
  // even while the display thread is busy.
  for (;;) {
    const auto deadline = Clock::time_point(
        std::chrono::nanoseconds(epochNs_ + clock_.MonotonicAt(deadlineUs) * 1000));
    if (quit_ || Clock::now() >= deadline) break;
    quitCv_.wait_until(
        lock, std::min(deadline, Clock::now() + std::chrono::microseconds(kGameStopLookUs)),
        [this] { return quit_ || pauseRequested_; });
    if (StopSignalled()) {
      lock.unlock();
      RequestQuit();
      lock.lock();
    }
    if (!quit_) HoldWhilePaused(lock);
  }
  if (quit_) throw ProgramExit{quitCode_.load()};
}

void SdlMachine::Wait(int ms) {
  const int64_t deadline = MonotonicMicros() + static_cast<int64_t>(std::max(ms, 0)) * 1000;
  // A wait of nothing is no wait: a loop of looks and such waits is still held to its pace.
  if (ms > 0) idlePollUs_ = -1;
  ThrowIfQuitting();
  Publish(static_cast<int64_t>(std::max(ms, 0)) * 1000);
  SleepUntil(deadline);
}

void SdlMachine::WaitRetrace() {
  const int64_t next = RefreshAt(MonotonicMicros()) + 1;
  idlePollUs_ = -1;
  ThrowIfQuitting();
  Publish(-1);  // each refresh of an animation is its own frame
  SleepUntil(RefreshStartUs(next));
}

bool SdlMachine::KeyWaiting() {
  ThrowIfQuitting();
  Publish(kIdlePollUs);
  {
    std::lock_guard lock(mutex_);
    if (keys_.CodeWaiting()) {
      idlePollUs_ = -1;
      return true;
    }
  }
  const int64_t now = MonotonicMicros();
  if (idlePollUs_ >= 0 && now - idlePollUs_ < kIdlePollUs) {
    SleepUntil(idlePollUs_ + kIdlePollUs);
    idlePollUs_ += kIdlePollUs;
    std::lock_guard lock(mutex_);
    if (keys_.CodeWaiting()) return true;
  } else {
    idlePollUs_ = now;
  }
  return false;
}

int SdlMachine::ReadKeyCode() {
  idlePollUs_ = -1;
  ThrowIfQuitting();
  Publish(-1);
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!keyCv_.wait_for(lock, std::chrono::microseconds(kGameStopLookUs),
                            [this] { return quit_ || keys_.CodeWaiting() || pauseRequested_; })) {
      if (StopSignalled()) {
        lock.unlock();
        RequestQuit();
        lock.lock();
      }
    }
    if (quit_) throw ProgramExit{quitCode_.load()};
    if (!pauseRequested_) break;
    HoldWhilePaused(lock);
  }
  // The game answers a key with its next frames: they show at once.
  urgentFrames_ = kUrgentFramesAfterKey;
  return keys_.ReadCode();
}

void SdlMachine::StartTone(int hz) {
  if (!ToneReachesSpeaker(hz)) return;
  speaker_.SetTone(MonotonicMicros(), hz);
}

void SdlMachine::StopTone() {
  speaker_.SetTone(MonotonicMicros(), 0);
}

TimeOfDay SdlMachine::ReadTime() {
  return calendar_.ReadTime();
}

DateOfDay SdlMachine::ReadDate() {
  return calendar_.ReadDate();
}

// --- Running
// ------------------------------------------------------------------------------------------

int SdlMachine::Run(const std::function<int()>& game) {
  int result = 0;
  std::exception_ptr failure;
  gameFinished_ = false;
  std::thread gameThread;
  // The game thread leaves signals to this one.
  WithStopSignalsBlocked([&] {
    gameThread = std::thread([&] {
      try {
        result = game();
      } catch (const ProgramExit& e) {
        result = e.code;
      } catch (...) {
        failure = std::current_exception();
      }
      // Saved: a display that no longer answers must not keep a stopped game from leaving.
      if (StopSignalled()) ArmExitDeadline(result, kCloseDeadlineMs);
      {
        std::lock_guard lock(mutex_);
        gameFinished_ = true;
      }
      finishedCv_.notify_all();
      WakeDisplay();
      SDL_TLSCleanup();  // SDL's per-thread data (the error text of a refused wake) goes with it
    });
  });

  if (window_.IsOpen()) {
    EventLoop();
  } else {
    std::unique_lock lock(mutex_);
    while (!gameFinished_) {
      finishedCv_.wait_for(lock, std::chrono::microseconds(kIdleWakeUs));
      if (StopSignalled() && !quit_) {
        quit_ = true;
        quitting_ = true;
        keyCv_.notify_all();
        quitCv_.notify_all();
      }
    }
  }
  gameThread.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

void SdlMachine::RequestQuit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quitting_ = true;
  }
  keyCv_.notify_all();
  quitCv_.notify_all();
}

int SdlMachine::WatchForQuit(void* user, SDL_Event* e) {
  if (e->type == SDL_QUIT ||
      (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE)) {
    static_cast<SdlMachine*>(user)->RequestQuit();
  }
  return 0;
}

void SdlMachine::PostKey(const KeyEvent& e) {
  {
    std::lock_guard lock(mutex_);
    if (!keys_.Post(e)) return;
  }
  keyCv_.notify_all();
}

// --- The display thread
// --------------------------------------------------------------------------------

void SdlMachine::EventLoop() {
  // A present may come up to half a refresh late, so the kernel can wake this thread together
  // with the game thread's next step instead of on a wake of its own: in play the two would
  // otherwise wake the processor separately, each time from idle.
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(pacer_.IntervalUs()) * 500UL, 0UL, 0UL, 0UL);
  // While the game starts up on its thread.
  window_.Prepare();
  while (!gameFinished_) {
    if (StopSignalled()) RequestQuit();
    FollowPolling();
    for (const auto& device : devices_) device->Tick(*this);
    // While a present is coming, frames published meanwhile are taken when it is due: the game
    // need not wake this thread for each of them (at speed 10 it publishes 100 a second).
    events_->HoldWakes();
    TakeFrame();
    if (gamePaused_.load() != pauseShown_) pacer_.Invalidate();
    // Presents keep the display's pace on the monotonic clock; the blink and the cursor follow
    // the game's clock, which stands still in a pause.
    const auto look = [this] {
      return PacerLook{.rawUs = RawMicros(),
                       .gameUs = MonotonicMicros(),
                       .frameValid = frames_.FrontValid(),
                       .blinks = window_.Blinks(),
                       .hasCursor = window_.HasCursor(),
                       .paused = gamePaused_.load()};
    };
    PacerPlan plan = pacer_.Plan(look(), events_->QuietWaitUs(RawMicros()));
    if (plan.present) {
      Present();
      plan = pacer_.Plan(look(), events_->QuietWaitUs(RawMicros()));
    }
    if (plan.wakeOnFrame) {
      // Nothing to present: the next frame wakes the loop. One published since the look above
      // found the wake still held back, so look again.
      events_->ReleaseWakes();
      if (frames_.Fresh()) continue;
    }
    SDL_Event e;
    if (events_->Next(e, plan.waitUs)) {
      HandleEvent(e);
      // A flood of events must not keep the loop from the frames and the signals.
      constexpr int kEventsPerPass = 1000;
      for (int n = 0; n < kEventsPerPass && events_->Queued(e); ++n) HandleEvent(e);
    }
  }
}

void SdlMachine::FollowPolling() {
  int64_t every = 0;
  for (const auto& device : devices_) {
    const int64_t us = device->PollEveryUs();
    if (us > 0 && (every == 0 || us < every)) every = us;
  }
  if (every == pollEveryUs_) return;
  const bool slackChanges = (every > 0) != (pollEveryUs_ > 0);
  pollEveryUs_ = every;
  events_->SetPolling(every);
  if (!slackChanges) return;
  // A poll every few milliseconds must not come half a refresh late.
  const unsigned long slackNs =
      every > 0 ? 50'000UL : static_cast<unsigned long>(pacer_.IntervalUs()) * 500UL;
  prctl(PR_SET_TIMERSLACK, slackNs, 0UL, 0UL, 0UL);
}

void SdlMachine::TakeFrame() {
  const FrameHandover::Taken taken = frames_.Take();
  if (!taken.frame) return;
  pacer_.FrameTaken(taken.urgent);
  window_.NewFrame(frames_.Front());
}

void SdlMachine::Present() {
  pacer_.Presented(RawMicros(), MonotonicMicros());
  const Phases shown = pacer_.Shown();
  pauseShown_ = gamePaused_.load();
  window_.SetPaused(pauseShown_);
  window_.Present(frames_.Front(), frames_.ChangedTiles(), shown.blink, shown.cursor);
  frames_.Presented();
  if (publishLogPath_ != nullptr) {
    std::lock_guard lock(publishLogMutex_);
    publishLog_.push_back(-NowNs() / 1000);
  }
  if (openAudio_) {
    // The sound card is looked for once the first picture shows.
    speaker_.OpenInBackground([this] { return MonotonicMicros(); });
    openAudio_ = false;
    // So are the game controllers.
    if (controller_ != nullptr) controller_->Open();
  }
}

void SdlMachine::PresentNow() {
  Publish(-1);
  TakeFrame();
  Present();
}

void SdlMachine::HandleEvent(const SDL_Event& e) {
  if (events_->IsWake(e)) return;  // the loop looks at the frames each time round
  for (const auto& device : devices_) {
    if (device->Handle(e, *this)) return;
  }
  switch (e.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          RequestQuit();
          break;
        // A player who turns to another window, or hides this one, finds the game where they
        // left it.
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          RequestPause();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          // A new size takes a new window surface; the others show the window afresh.
          window_.Invalidate();
          pacer_.Invalidate();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The textures lost their pictures.
      window_.Invalidate();
      pacer_.Invalidate();
      break;
    default:
      break;
  }
}

bool SdlMachine::PauseAsked() {
  std::lock_guard lock(mutex_);
  return pauseRequested_;
}

void SdlMachine::ToggleFullscreen() {
  window_.ToggleFullscreen();
  pacer_.Invalidate();
}

void SdlMachine::SaveScreenshot() {
  // The picture as shown, in the blink and cursor phases of the moment.
  TakeFrame();
  const Phases phases = PhasesAt(MonotonicMicros());
  // A failed picture says so with a short low tone (and a line on stderr).
  if (!zorbik::SaveScreenshot(screenshotDir_, frames_.Front(), phases.blink, phases.cursor)) {
    speaker_.Alert(MonotonicMicros());
  }
  pacer_.Invalidate();
}

}  // namespace zorbik
