#include "desktop/sdl_machine.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
// Xlib's None macro would clash with our own enumerators of that name.
#undef None
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/lost_display.h"

namespace zorbik {
namespace {

using Clock = std::chrono::steady_clock;

// The 60 Hz of the monitors the game was made for: WaitRetrace, blink and cursor follow it.
constexpr int64_t kRefreshHz = 60;
constexpr int kBlinkRefreshes = 16;
constexpr int kCursorRefreshes = 8;
// A display thread without a wake of its own, and the main thread without a window, look at
// signals at least this often.
constexpr int64_t kIdleWakeUs = 100'000;
// The game thread's own look at signals, for a display thread that cannot pass one on (stuck
// in a call to a display server that no longer answers): the score is still saved.
constexpr int64_t kGameStopLookUs = 500'000;
// A display thread that a signal wakes by itself needs no such looks: with nothing to show it
// waits this long.
constexpr int64_t kQuietWakeUs = 1'000'000;
// A KeyWaiting loop that never waits is held to this pace, so a polling loop costs little CPU.
constexpr int64_t kIdlePollUs = 1000;
// How often the display thread lets SDL look at the connection when no event came, for a while
// after the last one came: SDL holds a focus change back for 200 ms after a mode change.
constexpr int64_t kPumpEveryUs = 200'000;
constexpr int64_t kPumpPaceForUs = 1'000'000;
// Blocking calls shorter than this publish the screen at most this often: the display shows a
// frame per refresh anyway, and play makes hundreds of such calls a second. Longer blocks
// always publish first, so the picture never stands still behind the game.
constexpr int64_t kPublishEveryUs = 1'000'000 / 120;
// Once the game has saved on its way out, closing the window may wait this long at most for a
// display server that no longer answers.
constexpr int kCloseDeadlineMs = 2000;
// A lost display waits this long at most for the game's save (which waits up to 5 s for the
// score file's lock) before the process ends.
constexpr int64_t kLostDisplaySaveUs = 10'000'000;

std::atomic<int> gStopSignal{0};
// The display thread's wake, written by the signal handler so that a waiting display thread
// sees the signal at once; -1 while there is none.
std::atomic<int> gSignalWakeFd{-1};

extern "C" void OnStopSignal(int sig) {
  gStopSignal.store(sig);
  const int fd = gSignalWakeFd.load();
  if (fd >= 0) {
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(fd, &one, sizeof one);
    errno = saved;
  }
}

bool StopSignalled() {
  return gStopSignal.load() != 0;
}

#if defined(SDL_VIDEO_DRIVER_X11)
XErrorHandler gPreviousXErrorHandler = nullptr;

// SDL wakes its waiting display thread by an X event sent to the window over a second
// connection; the server may take the window's destruction at the end from the first connection
// before that event, and Xlib's default answer to the error is to end the program with code 1.
int OnXError(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return gPreviousXErrorHandler != nullptr ? gPreviousXErrorHandler(display, e) : 0;
}
#endif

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

SdlMachine::SdlMachine(SdlOptions options)
    : epochNs_(NowNs()),
      // The first screens are text: the frames' pixels stay unwritten, and cost nothing, until
      // the game shows graphics.
      published_(NewBlankFrame()),
      shared_(NewBlankFrame()),
      front_(NewBlankFrame()) {
  // Signals end the game through its blocking calls, not through SDL's event queue; one that
  // comes while the machine still opens is kept for Run.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal the game was started from closed
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!options.window) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  // Before SDL opens the display: SDL keeps the handler it finds, calls it for errors it does not
  // take itself, and puts it back when it closes the display, where such an error shows.
  if (gPreviousXErrorHandler == nullptr) gPreviousXErrorHandler = XSetErrorHandler(OnXError);
#endif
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
  wakeEvent_ = SDL_RegisterEvents(1);
  // On X11 the display thread waits on the X connection itself, and the game thread wakes it
  // through an eventfd: an event pushed into SDL's queue from another thread reaches the waiting
  // thread as a message sent round through the X server.
  if (window_.ConnectionFd() >= 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  gSignalWakeFd.store(wakeFd_);
  // A quit is seen as SDL sends it, before the event queue, which drops events when full.
  SDL_AddEventWatch(WatchForQuit, this);
  SDL_StartTextInput();
  openAudio_ = options.audio;
}

SdlMachine::~SdlMachine() {
  CloseAll();
  DisarmExitDeadline();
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
  SDL_DelEventWatch(WatchForQuit, this);
  speaker_.Close();
  window_.Close();
  if (wakeFd_ >= 0) {
    // No stop signal's handler here may write the wake after it closed and its number went to
    // another file.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    gSignalWakeFd.store(-1);
    close(wakeFd_);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  wakeFd_ = -1;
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
  if (blockUs >= 0 && blockUs < kPublishEveryUs && now - lastPublishUs_ < kPublishEveryUs) return;
  lastPublishUs_ = now;
  // The game publishes at every blocking call; most of them show nothing new, and most frames
  // of play change a few tiles.
  const Surface& surface = *AttachedSurface();
  const Console& console = *AttachedConsole();
  Frame& p = *published_;
  const bool graphics = surface.GraphicsShown();
  const bool all =
      !publishedOnce_ || graphics != p.graphics || (graphics && publishedFrom_ != &surface);
  TileMask tiles;
  if (graphics) {
    // Only the tiles drawn on since the last look are compared.
    const auto& writes = surface.TileWrites();
    TileMask drawnOn;
    for (std::size_t i = 0; i < kTileCount; ++i) {
      if (writes[i] != seenTileWrites_[i]) drawnOn.set(i);
    }
    seenTileWrites_ = writes;
    publishedFrom_ = &surface;
    if (!all && drawnOn.none()) return;
    {
      // shared_ holds what was last published: the surface is compared with it, and a changed
      // tile is copied once on this side.
      std::lock_guard lock(frameMutex_);
      Frame& s = *shared_;
      if (all) {
        s.pixels = surface.Pixels();
        sharedAll_ = true;
      } else {
        CopyChangedTiles(surface.Pixels().data(), s.pixels.data(), drawnOn, tiles);
        if (tiles.none()) return;
        sharedTiles_ |= tiles;
      }
      s.graphics = true;
      sharedFresh_ = true;
    }
  } else {
    const bool same =
        !all && p.cells == console.Cells() && p.cursorColumn == console.CursorColumn() &&
        p.cursorRow == console.CursorRow() && p.cursorVisible == console.CursorVisible();
    if (same) return;
    p.cells = console.Cells();
    p.cursorColumn = console.CursorColumn();
    p.cursorRow = console.CursorRow();
    p.cursorVisible = console.CursorVisible();
    std::lock_guard lock(frameMutex_);
    Frame& s = *shared_;
    s.cells = p.cells;
    s.cursorColumn = p.cursorColumn;
    s.cursorRow = p.cursorRow;
    s.cursorVisible = p.cursorVisible;
    sharedAll_ = sharedAll_ || all;
    s.graphics = false;
    sharedFresh_ = true;
  }
  p.graphics = graphics;
  publishedOnce_ = true;
  WakeDisplay();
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

int64_t SdlMachine::RefreshAt(int64_t us) {
  return us * kRefreshHz / 1'000'000;
}

void SdlMachine::WaitRetrace() {
  const int64_t next = RefreshAt(MonotonicMicros()) + 1;
  idlePollUs_ = -1;
  ThrowIfQuitting();
  Publish(-1);  // each refresh of an animation is its own frame
  SleepUntil((next * 1'000'000 + kRefreshHz - 1) / kRefreshHz);
}

bool SdlMachine::KeyWaiting() {
  ThrowIfQuitting();
  Publish(kIdlePollUs);
  {
    std::lock_guard lock(mutex_);
    if (!keys_.empty()) {
      idlePollUs_ = -1;
      return true;
    }
  }
  const int64_t now = MonotonicMicros();
  if (idlePollUs_ >= 0 && now - idlePollUs_ < kIdlePollUs) {
    SleepUntil(idlePollUs_ + kIdlePollUs);
    idlePollUs_ += kIdlePollUs;
    std::lock_guard lock(mutex_);
    if (!keys_.empty()) return true;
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
                            [this] { return quit_ || !keys_.empty() || pauseRequested_; })) {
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
  Key& key = keys_.front();
  if (key.extended && !halfRead_) {
    halfRead_ = true;
    return 0;
  }
  const int code = key.code;
  keys_.pop_front();
  halfRead_ = false;
  return code;
}

void SdlMachine::StartTone(int hz) {
  // Frequencies this low never reached the speaker; it goes on with what it had.
  if (hz <= 18) return;
  speaker_.SetTone(MonotonicMicros(), hz);
}

void SdlMachine::StopTone() {
  speaker_.SetTone(MonotonicMicros(), 0);
}

TimeOfDay SdlMachine::ReadTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The meanies read the clock at every step; the local time changes once a second.
  if (seconds != readTimeSeconds_) {
    localtime_r(&seconds, &readTimeLocal_);
    readTimeSeconds_ = seconds;
  }
  const std::tm& local = readTimeLocal_;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1'000'000;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(micros / 10'000)};
}

DateOfDay SdlMachine::ReadDate() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

// --- Running
// ------------------------------------------------------------------------------------------

int SdlMachine::Run(const std::function<int()>& game) {
  int result = 0;
  std::exception_ptr failure;
  gameFinished_ = false;
  // The game thread leaves signals to this one.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  std::thread gameThread([&] {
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
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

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

void SdlMachine::WakeDisplay() {
  if (wakeFd_ >= 0) {
    if (wakePending_.exchange(true)) return;
    const uint64_t one = 1;
    // A full counter (never, in practice) is awake already.
    if (write(wakeFd_, &one, sizeof one) < 0 && errno != EAGAIN) wakePending_ = false;
    return;
  }
  if (wakeEvent_ == 0 || wakeEvent_ == static_cast<uint32_t>(-1)) return;
  if (wakePending_.exchange(true)) return;
  SDL_Event e{};
  e.type = wakeEvent_;
  // A full queue refuses it: the next frame tries again.
  if (SDL_PushEvent(&e) <= 0) wakePending_ = false;
}

int SdlMachine::WatchForQuit(void* user, SDL_Event* e) {
  if (e->type == SDL_QUIT ||
      (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE)) {
    static_cast<SdlMachine*>(user)->RequestQuit();
  }
  return 0;
}

void SdlMachine::PushKey(int code, bool extended) {
  {
    std::lock_guard lock(mutex_);
    // The buffer holds 15 keys; the PC beeped at the rest and dropped them.
    if (keys_.size() >= kBufferKeys) return;
    keys_.push_back({code, extended});
  }
  keyCv_.notify_all();
}

void SdlMachine::EventLoop() {
  // A present may come up to half a refresh late, so the kernel can wake this thread together
  // with the game thread's next step instead of on a wake of its own: in play the two would
  // otherwise wake the processor separately, each time from idle.
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(window_.PresentIntervalUs()) * 500UL, 0UL,
        0UL, 0UL);
  // While the game starts up on its thread.
  window_.Prepare();
  while (!gameFinished_) {
    if (StopSignalled()) RequestQuit();
    // While a present is coming, frames published meanwhile are taken when it is due: the game
    // need not wake this thread for each of them (at speed 10 it publishes 100 a second).
    wakePending_ = true;
    if (TakeFrame()) {
      dirty_ = true;
      frameTaken_ = true;
    }
    if (gamePaused_.load() != pauseShown_) dirty_ = true;
    // Presents keep the display's pace on the monotonic clock; the blink and the cursor follow
    // the game's clock, which stands still in a pause.
    const int64_t raw = RawMicros();
    int64_t now = MonotonicMicros();
    if (PhaseChanged(now)) dirty_ = true;
    int64_t waitUs = wakeFd_ >= 0 ? QuietWaitUs(raw) : kIdleWakeUs;
    // Until the game shows its first frame there is nothing to draw: a black picture would only
    // hold the first real one back by a present's time.
    if (dirty_ && frameValid_) {
      const int64_t due = lastPresentUs_ + window_.PresentIntervalUs();
      if (raw >= due) {
        Present(now);
        now = MonotonicMicros();
        if (openAudio_) {
          // The sound card is looked for once the first picture shows.
          speaker_.OpenInBackground([this] { return MonotonicMicros(); });
          openAudio_ = false;
        }
      } else {
        waitUs = due - raw;
      }
    }
    if (!dirty_ && !gamePaused_.load()) {
      const int64_t change = NextPhaseChangeUs(now);
      if (change >= 0) waitUs = std::min(waitUs, std::max<int64_t>(change - now, 0));
    }
    if (!dirty_ || !frameValid_) {
      const int64_t nextDue = lastPresentUs_ + window_.PresentIntervalUs();
      const int64_t rawNow = RawMicros();
      if (frameValid_ && rawNow < nextDue && framesComing_) {
        // Just presented a frame of the game's, which likely goes on publishing: one published
        // before the next present is due would wait for it anyway, so the loop looks then
        // instead of being woken for each one. After a turn of the blink or the cursor alone,
        // the game's next frame wakes the loop.
        waitUs = std::min(waitUs, nextDue - rawNow);
      } else {
        // Nothing to present: the next frame wakes the loop. One published since the look
        // above found the wake still held back, so look again.
        wakePending_ = false;
        if (FramePublished()) continue;
      }
    }
    SDL_Event e;
    const int timeoutMs = static_cast<int>((waitUs + 999) / 1000);
    if (WaitEvent(e, timeoutMs)) {
      HandleEvent(e);
      // A flood of events must not keep the loop from the frames and the signals.
      constexpr int kEventsPerPass = 1000;
      for (int n = 0; n < kEventsPerPass && QueuedEvent(e); ++n) HandleEvent(e);
    }
  }
}

bool SdlMachine::WaitEvent(SDL_Event& e, int timeoutMs) {
  if (wakeFd_ < 0) return SDL_WaitEventTimeout(&e, timeoutMs) != 0;
  if (QueuedEvent(e)) return true;
  // What Xlib has read already (a reply brings the events before it along) is in no socket; and
  // SDL does some of its work only when pumped, without any event (a focus change held back
  // after a mode change, keeping the screensaver off), so it is pumped now and then regardless.
  const int64_t now = RawMicros();
  if (window_.EventsRead() || now - lastPumpUs_ >= kPumpEveryUs) {
    lastPumpUs_ = now;
    SDL_PumpEvents();
    if (QueuedEvent(e)) return true;
  }
  pollfd fds[2] = {{window_.ConnectionFd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  // A signal ends the wait (its handler writes the wake), and the loop looks at it. A wake alone
  // needs no look at the connection.
  if (poll(fds, 2, timeoutMs) <= 0) return false;
  if ((fds[1].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
  }
  if (fds[0].revents != 0) {
    lastPumpUs_ = RawMicros();
    pumpPaceUntilUs_ = lastPumpUs_ + kPumpPaceForUs;
    SDL_PumpEvents();
  }
  return QueuedEvent(e);
}

int64_t SdlMachine::QuietWaitUs(int64_t rawUs) const {
  // Pumps come along with the wakes there are anyway; only for a while after an event are they
  // a reason to wake.
  if (rawUs < pumpPaceUntilUs_) return std::max<int64_t>(lastPumpUs_ + kPumpEveryUs - rawUs, 0);
  return kQuietWakeUs;
}

bool SdlMachine::QueuedEvent(SDL_Event& e) {
  if (wakeFd_ < 0) return SDL_PollEvent(&e) != 0;
  return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void SdlMachine::HandleEvent(const SDL_Event& e) {
  if (e.type == wakeEvent_) return;  // the loop looks at the frames each time round
  switch (e.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_KEYDOWN: {
      if (ResumeKey(e)) break;
      const KeyDownCodes k =
          translator_.KeyDown(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod);
      using W = KeyDownCodes::Window;
      if (k.window == W::ToggleFullscreen && e.key.repeat == 0) {
        window_.ToggleFullscreen();
        dirty_ = true;
      } else if (k.window == W::SaveScreenshot && e.key.repeat == 0) {
        // The canvas as shown, in the blink and cursor phases of the moment.
        TakeFrame();
        bool blink = true, cursor = true;
        PhasesAt(MonotonicMicros(), blink, cursor);
        // A failed picture says so with a short low tone (and a line on stderr).
        if (!window_.SaveScreenshot(*front_, blink, cursor)) speaker_.Alert(MonotonicMicros());
        dirty_ = true;
      } else if (k.count == 1) {
        PushKey(k.codes[0], false);
      } else if (k.count == 2) {
        PushKey(k.codes[1], true);
      }
      break;
    }
    case SDL_KEYUP:
      if (e.key.keysym.scancode == resumeScancode_) resumeScancode_ = -1;
      break;
    case SDL_TEXTINPUT:
      if (swallowResumeText_) {
        swallowResumeText_ = false;
        break;
      }
      for (const int code : translator_.TextInput(e.text.text)) PushKey(code, false);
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
          dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The textures lost their pictures.
      window_.Invalidate();
      dirty_ = true;
      break;
    default:
      break;
  }
}

// --- Presenting
// --------------------------------------------------------------------------------------

bool SdlMachine::FramePublished() {
  std::lock_guard lock(frameMutex_);
  return sharedFresh_;
}

bool SdlMachine::TakeFrame() {
  {
    std::lock_guard lock(frameMutex_);
    if (!sharedFresh_) return false;
    const Frame& s = *shared_;
    Frame& f = *front_;
    const bool all = sharedAll_ || !frameValid_ || s.graphics != f.graphics;
    if (s.graphics) {
      if (all) {
        f.pixels = s.pixels;
      } else {
        CopyTiles(s.pixels.data(), f.pixels.data(), sharedTiles_);
      }
    } else {
      f.cells = s.cells;
      f.cursorColumn = s.cursorColumn;
      f.cursorRow = s.cursorRow;
      f.cursorVisible = s.cursorVisible;
    }
    f.graphics = s.graphics;
    if (all || !f.graphics) {
      pendingTiles_.reset();
    } else if (pendingTiles_) {
      *pendingTiles_ |= sharedTiles_;
    }
    sharedTiles_.reset();
    sharedAll_ = false;
    sharedFresh_ = false;
  }
  frameValid_ = true;
  window_.NewFrame(*front_);
  return true;
}

void SdlMachine::PhasesAt(int64_t us, bool& blink, bool& cursor) {
  const int64_t refresh = RefreshAt(us);
  blink = (refresh / kBlinkRefreshes) % 2 == 0;
  cursor = (refresh / kCursorRefreshes) % 2 == 0;
}

bool SdlMachine::PhaseChanged(int64_t nowUs) const {
  bool blink = true, cursor = true;
  PhasesAt(nowUs, blink, cursor);
  return (window_.Blinks() && blink != shownBlink_) ||
         (window_.HasCursor() && cursor != shownCursor_);
}

int64_t SdlMachine::NextPhaseChangeUs(int64_t nowUs) const {
  int period = 0;
  if (window_.HasCursor()) {
    period = kCursorRefreshes;
  } else if (window_.Blinks()) {
    period = kBlinkRefreshes;
  } else {
    return -1;
  }
  const int64_t next = (RefreshAt(nowUs) / period + 1) * period;
  return (next * 1'000'000 + kRefreshHz - 1) / kRefreshHz;
}

bool SdlMachine::ReadWindowPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  return window_.ReadPixels(pixels, width, height);
}

void SdlMachine::Present(int64_t nowUs) {
  dirty_ = false;
  lastPresentUs_ = RawMicros();
  PhasesAt(nowUs, shownBlink_, shownCursor_);
  pauseShown_ = gamePaused_.load();
  framesComing_ = frameTaken_;
  frameTaken_ = false;
  window_.SetPaused(pauseShown_);
  window_.Present(*front_, pendingTiles_, shownBlink_, shownCursor_);
  pendingTiles_ = TileMask{};
}

bool SdlMachine::ResumeKey(const SDL_Event& e) {
  const SDL_Keysym& key = e.key.keysym;
  // A resuming key held down: its repeats are part of it.
  if (e.key.repeat != 0 && key.scancode == resumeScancode_) {
    swallowResumeText_ = true;
    return true;
  }
  swallowResumeText_ = false;
  bool asked = false;
  {
    std::lock_guard lock(mutex_);
    asked = pauseRequested_;
  }
  if (!asked) {
    if (key.sym != SDLK_PAUSE || e.key.repeat != 0) return false;
    RequestPause();
    return true;
  }
  // The window's own keys work in a pause, and a modifier alone (held while turning to another
  // window and back) keeps it.
  switch (key.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
      return false;
    default:
      break;
  }
  if (MapKeyDown(key.sym, key.scancode, key.mod).window != KeyDownCodes::Window::None) {
    return false;
  }
  Resume();
  resumeScancode_ = key.scancode;
  swallowResumeText_ = true;
  return true;
}

void SdlMachine::PresentNow() {
  Publish(-1);
  TakeFrame();
  Present(MonotonicMicros());
}

}  // namespace zorbik
