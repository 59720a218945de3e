#include "platform/sdl_machine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cctype>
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

#include "platform/palette.h"
#include "platform/sdl_icon.h"

namespace zorbik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 960;
// The 60 Hz of the monitors the game was made for: WaitRetrace, blink and cursor follow it.
constexpr int64_t kRefreshHz = 60;
constexpr int kBlinkRefreshes = 16;
constexpr int kCursorRefreshes = 8;
// The display thread looks at signals at least this often.
constexpr int64_t kIdleWakeUs = 100'000;
// A KeyWaiting loop that never waits is held to this pace, so a polling loop costs little CPU.
constexpr int64_t kIdlePollUs = 1000;

std::atomic<int> gStopSignal{0};

extern "C" void OnStopSignal(int sig) {
  gStopSignal.store(sig);
}

bool StopSignalled() {
  return gStopSignal.load() != 0;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// SDL_VIDEODRIVER names a driver on purpose; without it only a real display counts.
bool VideoDriverAsked() {
  const char* env = std::getenv("SDL_VIDEODRIVER");
  return env != nullptr && *env != '\0';
}

bool InvisibleDriver(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// The largest 4:3 window up to the default size that fits the usable screen.
void ChooseWindowSize(int& width, int& height) {
  width = kDefaultWindowWidth;
  height = kDefaultWindowHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  constexpr int kDecorationRoom = 64;  // title bar and frame, which the bounds leave in
  const double scale =
      std::min({1.0, usable.w / static_cast<double>(kDefaultWindowWidth),
                (usable.h - kDecorationRoom) / static_cast<double>(kDefaultWindowHeight)});
  if (scale < 1.0) {
    width = std::max(320, static_cast<int>(kDefaultWindowWidth * scale));
    height = width * 3 / 4;
  }
}

// The 4:3 picture centred in the output, black bars beside or above it.
SDL_Rect LetterBox(int outWidth, int outHeight) {
  SDL_Rect r;
  if (static_cast<int64_t>(outWidth) * 3 > static_cast<int64_t>(outHeight) * 4) {
    r.h = outHeight;
    r.w = outHeight * 4 / 3;
  } else {
    r.w = outWidth;
    r.h = outWidth * 3 / 4;
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

void ReduceTimerSlack() {
  // The default 50 us of slack would be most of a wait's overshoot.
  static thread_local const bool done = [] {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return true;
  }();
  (void)done;
}

bool GpuPresent() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

void PreferSoftwareRenderer() {
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  // The window's pixels go straight to the X server instead of through OpenGL again.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

// Whether an OpenGL renderer draws on a software rasteriser.
bool SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* raw = getString(kGlRenderer);
  if (raw == nullptr) return false;
  std::string name(reinterpret_cast<const char*>(raw));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
         name.find("software") != std::string::npos;
}

constexpr int kCellWidth = kSurfaceWidth / kColumns;
constexpr int kCellHeight = kSurfaceHeight / kRows;

// The canvas areas of a text frame's blinking cells: one per run of rows that blink, as wide as
// their blinking cells reach. Empty when nothing blinks.
std::vector<SDL_Rect> BlinkAreas(const Frame& f) {
  std::vector<SDL_Rect> areas;
  if (f.graphics) return areas;
  int top = -1, left = kColumns, right = -1;
  const auto close = [&](int endRow) {
    if (top < 0) return;
    areas.push_back(SDL_Rect{left * kCellWidth, top * kCellHeight, (right - left + 1) * kCellWidth,
                             (endRow - top) * kCellHeight});
    top = -1;
    left = kColumns;
    right = -1;
  };
  for (int row = 0; row < kRows; ++row) {
    int rowLeft = kColumns, rowRight = -1;
    for (int column = 0; column < kColumns; ++column) {
      if (f.cells[static_cast<std::size_t>((row * kColumns + column) * 2 + 1)] & 0x80) {
        rowLeft = std::min(rowLeft, column);
        rowRight = column;
      }
    }
    if (rowRight < 0) {
      close(row);
      continue;
    }
    if (top < 0) top = row;
    left = std::min(left, rowLeft);
    right = std::max(right, rowRight);
  }
  close(kRows);
  return areas;
}

bool FrameHasCursor(const Frame& f) {
  return !f.graphics && f.cursorVisible && f.cursorColumn >= 1 && f.cursorColumn <= kColumns &&
         f.cursorRow >= 1 && f.cursorRow <= kRows;
}

}  // namespace

// --- Speaker -------------------------------------------------------------------------------------

void SquareWaveSynth::SetTone(int64_t atUs, int hz) {
  std::lock_guard lock(mutex_);
  changes_.emplace_back(atUs, hz);
}

void SquareWaveSynth::Fill(int16_t* out, int count, int64_t nowUs) {
  constexpr double kSampleUs = 1e6 / kSampleRate;
  // Device clocks run a little fast or slow and callbacks jitter; a tenth of the error per
  // buffer keeps the timeline within a few ms of the game clock without passing the jitter on.
  constexpr double kResyncUs = 25000;
  constexpr double kSlew = 0.1;
  std::lock_guard lock(mutex_);
  // The buffer asked for now plays the game time one latency ago, so every change in it is
  // already known. Follow the game clock gently and jump only when far off.
  const double target = static_cast<double>(nowUs - kLatencyUs);
  if (!started_ || std::abs(nextSampleUs_ - target) > kResyncUs) {
    nextSampleUs_ = target;
    started_ = true;
  } else {
    nextSampleUs_ += (target - nextSampleUs_) * kSlew;
  }
  for (int i = 0; i < count; ++i) {
    const double t = nextSampleUs_ + i * kSampleUs;
    while (!changes_.empty() && static_cast<double>(changes_.front().first) <= t) {
      hz_ = changes_.front().second;
      changes_.pop_front();
    }
    if (hz_ <= 0) {
      out[i] = 0;
      continue;
    }
    out[i] = phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase_ += static_cast<double>(hz_) / kSampleRate;
    phase_ -= std::floor(phase_);
  }
  nextSampleUs_ += count * kSampleUs;
}

std::string NextScreenshotName(const std::filesystem::path& dir) {
  constexpr std::string_view kPrefix = "zorbik-";
  constexpr std::string_view kSuffix = ".png";
  long highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
      continue;
    }
    const std::string digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    highest = std::max(highest, std::stol(digits));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "zorbik-%04ld.png", highest + 1);
  return buffer;
}

// --- Opening and closing
// ---------------------------------------------------------------------------

SdlMachine::SdlMachine(SdlOptions options)
    : epochNs_(NowNs()),
      rgb_(new uint32_t[kSurfaceWidth * kSurfaceHeight]),
      back_(std::make_unique<Frame>()),
      mid_(std::make_unique<Frame>()),
      front_(std::make_unique<Frame>()) {
  // Signals end the game through its blocking calls, not through SDL's event queue; one that
  // comes while the machine still opens is kept for Run.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!options.window) return;
  if (!OpenDisplay(options)) {
    // Say why on stderr; stdout is kept for the game's own "Graphics error".
    const char* why = SDL_GetError();
    if (why != nullptr && *why != '\0') std::fprintf(stderr, "display: %s\n", why);
    CloseAll();
    return;
  }
  if (options.audio) OpenAudio();
}

SdlMachine::~SdlMachine() {
  CloseAll();
}

bool SdlMachine::OpenDisplay(const SdlOptions& options) {
  // Without this SDL quietly falls back to an invisible driver when there is no display. The
  // environment variable still wins, so a test can ask for "dummy" on purpose.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !VideoDriverAsked()) return false;

  // Without a GPU, OpenGL would run on a software rasteriser that costs more CPU and memory than
  // SDL's own software renderer, so take that one (the environment can still override).
  if (!GpuPresent()) PreferSoftwareRenderer();
  if (!CreateWindowAndRenderer(options)) return false;
  if (SoftwareGl(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    PreferSoftwareRenderer();
    if (!CreateWindowAndRenderer(options)) return false;
  }
  targetsWork_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  SDL_RendererInfo info;
  softwareRenderer_ =
      SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              kSurfaceWidth, kSurfaceHeight);
  if (canvas_ == nullptr) return false;
  SDL_SetTextureScaleMode(canvas_, targetsWork_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);

  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 30 &&
      mode.refresh_rate <= 240) {
    presentIntervalUs_ = 1'000'000 / mode.refresh_rate;
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  // A quit is seen as SDL sends it, before the event queue, which drops events when full.
  SDL_AddEventWatch(WatchForQuit, this);
  SDL_StartTextInput();
  return true;
}

bool SdlMachine::CreateWindowAndRenderer(const SdlOptions& options) {
  int width = options.windowWidth, height = options.windowHeight;
  if (width <= 0 || height <= 0) ChooseWindowSize(width, height);
  window_ = SDL_CreateWindow("Zorbik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SetGameIcon(window_);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  return renderer_ != nullptr;
}

void SdlMachine::OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = SquareWaveSynth::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 480;  // 10 ms, well under the synth's latency
  want.callback = FillAudio;
  want.userdata = this;
  SDL_AudioSpec have{};
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_PauseAudioDevice(audioDevice_, 0);
}

void SdlMachine::CloseAll() {
  SDL_DelEventWatch(WatchForQuit, this);
  if (audioDevice_ != 0) {
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
  }
  if (band_ != nullptr) SDL_DestroyTexture(band_);
  band_ = nullptr;
  for (SDL_Texture*& t : cache_) {
    if (t != nullptr) SDL_DestroyTexture(t);
    t = nullptr;
  }
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (canvas_ != nullptr) SDL_DestroyTexture(canvas_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  scaled_ = canvas_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_Quit();
}

// --- The game thread's side
// -------------------------------------------------------------------------

int64_t SdlMachine::MonotonicMicros() {
  return (NowNs() - epochNs_) / 1000;
}

void SdlMachine::ThrowIfQuitting() {
  if (StopSignalled()) RequestQuit();
  if (quitting_) throw ProgramExit{0};
}

void SdlMachine::Publish() {
  if (!Attached()) return;
  Snapshot(*back_);
  {
    std::lock_guard lock(frameMutex_);
    std::swap(back_, mid_);
    midFresh_ = true;
  }
  WakeDisplay();
}

void SdlMachine::SleepUntil(int64_t deadlineUs) {
  ReduceTimerSlack();
  const auto deadline = Clock::time_point(std::chrono::nanoseconds(epochNs_ + deadlineUs * 1000));
  std::unique_lock lock(mutex_);
  // In slices, so that a stop signal ends a long wait even while the display thread is busy.
  while (!quit_ && Clock::now() < deadline) {
    quitCv_.wait_until(lock,
                       std::min(deadline, Clock::now() + std::chrono::microseconds(kIdleWakeUs)),
                       [this] { return quit_; });
    if (StopSignalled()) {
      lock.unlock();
      RequestQuit();
      lock.lock();
    }
  }
  if (quit_) throw ProgramExit{0};
}

void SdlMachine::Wait(int ms) {
  const int64_t deadline = MonotonicMicros() + static_cast<int64_t>(std::max(ms, 0)) * 1000;
  // A wait of nothing is no wait: a loop of looks and such waits is still held to its pace.
  if (ms > 0) idlePollUs_ = -1;
  ThrowIfQuitting();
  Publish();
  SleepUntil(deadline);
}

int64_t SdlMachine::RefreshAt(int64_t us) {
  return us * kRefreshHz / 1'000'000;
}

void SdlMachine::WaitRetrace() {
  const int64_t next = RefreshAt(MonotonicMicros()) + 1;
  idlePollUs_ = -1;
  ThrowIfQuitting();
  Publish();
  SleepUntil((next * 1'000'000 + kRefreshHz - 1) / kRefreshHz);
}

bool SdlMachine::KeyWaiting() {
  ThrowIfQuitting();
  Publish();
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
  Publish();
  std::unique_lock lock(mutex_);
  while (!keyCv_.wait_for(lock, std::chrono::microseconds(kIdleWakeUs),
                          [this] { return quit_ || !keys_.empty(); })) {
    if (StopSignalled()) {
      lock.unlock();
      RequestQuit();
      lock.lock();
    }
  }
  if (quit_) throw ProgramExit{0};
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

void SdlMachine::FillAudio(void* user, unsigned char* stream, int len) {
  auto* machine = static_cast<SdlMachine*>(user);
  machine->synth_.Fill(reinterpret_cast<int16_t*>(stream), len / 2, machine->MonotonicMicros());
}

void SdlMachine::StartTone(int hz) {
  // Frequencies this low never reached the speaker; it goes on with what it had.
  if (hz <= 18 || audioDevice_ == 0) return;
  synth_.SetTone(MonotonicMicros(), hz);
}

void SdlMachine::StopTone() {
  if (audioDevice_ == 0) return;
  synth_.SetTone(MonotonicMicros(), 0);
}

TimeOfDay SdlMachine::ReadTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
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
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  std::thread gameThread([&] {
    try {
      result = game();
    } catch (const ProgramExit& e) {
      result = e.code;
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      gameFinished_ = true;
    }
    finishedCv_.notify_all();
    WakeDisplay();
  });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  if (window_ != nullptr) {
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
  while (!gameFinished_) {
    if (StopSignalled()) RequestQuit();
    if (TakeFrame()) dirty_ = true;
    int64_t now = MonotonicMicros();
    if (PhaseChanged(now)) dirty_ = true;
    int64_t waitUs = kIdleWakeUs;
    // Until the game shows its first frame there is nothing to draw: a black picture would only
    // hold the first real one back by a present's time.
    if (dirty_ && frameValid_) {
      const int64_t due = lastPresentUs_ + presentIntervalUs_;
      if (now >= due) {
        Present(now);
        now = MonotonicMicros();
      } else {
        waitUs = due - now;
      }
    }
    if (!dirty_) {
      const int64_t change = NextPhaseChangeUs(now);
      if (change >= 0) waitUs = std::min(waitUs, std::max<int64_t>(change - now, 0));
    }
    SDL_Event e;
    const int timeoutMs = static_cast<int>((waitUs + 999) / 1000);
    if (SDL_WaitEventTimeout(&e, timeoutMs) != 0) {
      HandleEvent(e);
      // A flood of events must not keep the loop from the frames and the signals.
      constexpr int kEventsPerPass = 1000;
      for (int n = 0; n < kEventsPerPass && SDL_PollEvent(&e) != 0; ++n) HandleEvent(e);
    }
  }
}

void SdlMachine::HandleEvent(const SDL_Event& e) {
  if (e.type == wakeEvent_) {
    wakePending_ = false;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_KEYDOWN: {
      const KeyDownCodes k =
          translator_.KeyDown(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod);
      using W = KeyDownCodes::Window;
      if (k.window == W::ToggleFullscreen && e.key.repeat == 0) {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        dirty_ = true;
      } else if (k.window == W::SaveScreenshot && e.key.repeat == 0) {
        SaveScreenshot();
      } else if (k.count == 1) {
        PushKey(k.codes[0], false);
      } else if (k.count == 2) {
        PushKey(k.codes[1], true);
      }
      break;
    }
    case SDL_TEXTINPUT:
      for (const int code : translator_.TextInput(e.text.text)) PushKey(code, false);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) RequestQuit();
      dirty_ = true;
      windowComplete_ = false;
      rasterShown_ = false;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // Target textures lost their pictures.
      cacheValid_.fill(false);
      windowComplete_ = false;
      rasterShown_ = false;
      dirty_ = true;
      break;
    default:
      break;
  }
}

// --- Presenting
// --------------------------------------------------------------------------------------

bool SdlMachine::TakeFrame() {
  std::lock_guard lock(frameMutex_);
  if (!midFresh_) return false;
  std::swap(front_, mid_);
  midFresh_ = false;
  // The game publishes at every blocking call; most of them show nothing new.
  const Frame& a = *front_;
  const Frame& b = *mid_;
  const bool same =
      a.graphics == b.graphics &&
      (a.graphics ? a.pixels == b.pixels
                  : a.cells == b.cells && a.cursorVisible == b.cursorVisible &&
                        a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow);
  if (same && frameValid_) return false;
  frameValid_ = true;
  blinkAreas_ = BlinkAreas(a);
  frameBlinks_ = !blinkAreas_.empty();
  frameHasCursor_ = FrameHasCursor(a);
  if (frameHasCursor_) {
    cursorArea_ = SDL_Rect{(a.cursorColumn - 1) * kCellWidth, (a.cursorRow - 1) * kCellHeight,
                           kCellWidth, kCellHeight};
  }
  cacheValid_.fill(false);
  windowComplete_ = false;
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
  return (frameBlinks_ && blink != shownBlink_) || (frameHasCursor_ && cursor != shownCursor_);
}

int64_t SdlMachine::NextPhaseChangeUs(int64_t nowUs) const {
  int period = 0;
  if (frameHasCursor_) {
    period = kCursorRefreshes;
  } else if (frameBlinks_) {
    period = kBlinkRefreshes;
  } else {
    return -1;
  }
  const int64_t next = (RefreshAt(nowUs) / period + 1) * period;
  return (next * 1'000'000 + kRefreshHz - 1) / kRefreshHz;
}

void SdlMachine::RenderCanvas(bool blink, bool cursor) {
  RenderFrame(*front_, blink, cursor, raster_);
  for (std::size_t i = 0; i < raster_.size(); ++i) {
    const Rgb& c = kPalette[raster_[i] & 15];
    rgb_[i] =
        0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
  }
}

SDL_Texture* SdlMachine::EnsureTarget(SDL_Texture*& texture, int width, int height) {
  int w = 0, h = 0;
  if (texture != nullptr && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0 &&
      w == width && h == height) {
    return texture;
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return texture;
}

void SdlMachine::DrawCanvas(SDL_Texture* target, const SDL_Rect& dest, bool blink, bool cursor) {
  RenderCanvas(blink, cursor);
  ScaleCanvas(target, dest);
}

void SdlMachine::ScaleCanvas(SDL_Texture* target, const SDL_Rect& dest) {
  SDL_UpdateTexture(canvas_, nullptr, rgb_.get(), kSurfaceWidth * 4);
  // Sharp bilinear: whole pixels up to the next integer multiple, then smoothly down to the
  // window, so the pixels stay crisp at any size and no row comes out thicker than another.
  const int scaleX = std::max(1, (dest.w + kSurfaceWidth - 1) / kSurfaceWidth);
  const int scaleY = std::max(1, (dest.h + kSurfaceHeight - 1) / kSurfaceHeight);
  if (targetsWork_ &&
      EnsureTarget(scaled_, kSurfaceWidth * scaleX, kSurfaceHeight * scaleY) != nullptr) {
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
  } else {
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderCopy(renderer_, canvas_, nullptr, &dest);
  }
}

bool SdlMachine::DrawChangedRows(const SDL_Rect& dest) {
  int first = -1, end = -1;
  for (int row = 0; row < kSurfaceHeight; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * kSurfaceWidth;
    if (std::memcmp(raster_.data() + at, shownRaster_.data() + at, kSurfaceWidth) != 0) {
      if (first < 0) first = row;
      end = row + 1;
    }
  }
  if (first < 0) return true;  // the window shows this picture already

  // The smooth pass maps blocks of source rows onto blocks of window rows exactly (35 onto 32 at
  // 1280x960). A band that starts and ends on such blocks, scaled with one block more on either
  // side, comes out as the whole picture would, bar the padded edge rows of the extra blocks.
  const int scaleX = std::max(1, (dest.w + kSurfaceWidth - 1) / kSurfaceWidth);
  const int scaleY = std::max(1, (dest.h + kSurfaceHeight - 1) / kSurfaceHeight);
  const int64_t scaledHeight = int64_t{kSurfaceHeight} * scaleY;
  const int64_t height = dest.h;
  const int64_t common = std::gcd(scaledHeight, height);
  const int64_t sourceBlock = scaledHeight / common, block = height / common;
  if (block > 64 || !targetsWork_) return false;
  // Window rows that read the changed rows, with room for the smoothing's two taps.
  const int64_t reachFirst = std::max<int64_t>(0, (first * scaleY - 1) * height / scaledHeight - 1);
  const int64_t reachEnd =
      std::min(height, ((end * scaleY + 1) * height + scaledHeight - 1) / scaledHeight + 1);
  const int64_t shownFirst = reachFirst / block * block;
  const int64_t shownEnd = std::min(height, (reachEnd + block - 1) / block * block);
  if ((shownEnd - shownFirst) * 10 > height * 7) return false;  // nearly all: draw it whole
  const int64_t bandFirst = shownFirst > 0 ? shownFirst - block : 0;
  const int64_t bandEnd = shownEnd < height ? shownEnd + block : height;
  const int64_t sourceFirst = bandFirst / block * sourceBlock;
  const int64_t sourceEnd = bandEnd / block * sourceBlock;
  const int canvasFirst = static_cast<int>(sourceFirst / scaleY);
  const int canvasEnd = static_cast<int>((sourceEnd + scaleY - 1) / scaleY);

  if (EnsureTarget(scaled_, kSurfaceWidth * scaleX, static_cast<int>(scaledHeight)) == nullptr ||
      EnsureTarget(band_, dest.w, dest.h) == nullptr) {
    return false;
  }
  SDL_UpdateTexture(canvas_, nullptr, rgb_.get(), kSurfaceWidth * 4);
  const SDL_Rect canvasRows{0, canvasFirst, kSurfaceWidth, canvasEnd - canvasFirst};
  const SDL_Rect scaledRows{0, canvasFirst * scaleY, kSurfaceWidth * scaleX,
                            (canvasEnd - canvasFirst) * scaleY};
  SDL_SetRenderTarget(renderer_, scaled_);
  SDL_RenderCopy(renderer_, canvas_, &canvasRows, &scaledRows);
  const SDL_Rect sourceRows{0, static_cast<int>(sourceFirst), kSurfaceWidth * scaleX,
                            static_cast<int>(sourceEnd - sourceFirst)};
  const SDL_Rect bandRows{0, 0, dest.w, static_cast<int>(bandEnd - bandFirst)};
  SDL_SetRenderTarget(renderer_, band_);
  SDL_RenderCopy(renderer_, scaled_, &sourceRows, &bandRows);
  const SDL_Rect inner{0, static_cast<int>(shownFirst - bandFirst), dest.w,
                       static_cast<int>(shownEnd - shownFirst)};
  const SDL_Rect to{dest.x, dest.y + static_cast<int>(shownFirst), dest.w, inner.h};
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderCopy(renderer_, band_, &inner, &to);
  SDL_RenderFlush(renderer_);
  SDL_UpdateWindowSurfaceRects(window_, &to, 1);
  return true;
}

bool SdlMachine::ReadWindowPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (renderer_ == nullptr) return false;
  SDL_SetRenderTarget(renderer_, nullptr);
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                              width * 4) == 0;
}

void SdlMachine::Present(int64_t nowUs) {
  dirty_ = false;
  lastPresentUs_ = nowUs;
  if (renderer_ == nullptr) return;
  PhasesAt(nowUs, shownBlink_, shownCursor_);

  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  const SDL_Rect dest = LetterBox(outWidth, outHeight);
  if (dest.w != cacheWidth_ || dest.h != cacheHeight_) {
    cacheValid_.fill(false);
    windowComplete_ = false;
    rasterShown_ = false;
    cacheWidth_ = dest.w;
    cacheHeight_ = dest.h;
  }
  SDL_SetRenderTarget(renderer_, nullptr);

  // A text screen that only blinks is drawn once per phase and then shown from the cache: the
  // title would otherwise cost a full scaling pass at every turn of its blink and cursor.
  constexpr int64_t kCacheMaxPixels = 1920 * 1080;
  const bool cache = targetsWork_ && !front_->graphics && (frameBlinks_ || frameHasCursor_) &&
                     static_cast<int64_t>(dest.w) * dest.h <= kCacheMaxPixels;
  SDL_Texture* texture = nullptr;
  const int slot =
      (frameBlinks_ && !shownBlink_ ? 1 : 0) | (frameHasCursor_ && !shownCursor_ ? 2 : 0);
  if (cache) {
    texture = cache_[slot];
    if (!cacheValid_[slot] || texture == nullptr) {
      texture = EnsureTarget(cache_[slot], dest.w, dest.h);
      if (texture != nullptr) {
        DrawCanvas(texture, SDL_Rect{0, 0, dest.w, dest.h}, frameBlinks_ ? shownBlink_ : true,
                   frameHasCursor_ ? shownCursor_ : true);
        SDL_SetRenderTarget(renderer_, nullptr);
        cacheValid_[slot] = true;
      }
    }
  }
  if (texture == nullptr) {
    RenderCanvas(shownBlink_, shownCursor_);
    if (!(softwareRenderer_ && rasterShown_ && DrawChangedRows(dest))) {
      if (dest.w != outWidth || dest.h != outHeight) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
      }
      ScaleCanvas(nullptr, dest);
      SDL_RenderPresent(renderer_);
    }
    shownRaster_ = raster_;
    rasterShown_ = true;
    windowComplete_ = false;
    return;
  }
  rasterShown_ = false;

  // The software renderer keeps the window's pixels between presents: a turn of the blink or
  // the cursor then only needs the cells that changed.
  if (softwareRenderer_ && windowComplete_ && slot != shownSlot_) {
    const int changed = slot ^ shownSlot_;
    std::vector<SDL_Rect> areas;
    if (changed & 1) areas = blinkAreas_;
    if (changed & 2) areas.push_back(cursorArea_);
    // Each area's edges in the window, one pixel wider for the smoothing.
    const auto toX = [&](int x) { return static_cast<int>(int64_t{x} * dest.w / kSurfaceWidth); };
    const auto toY = [&](int y) { return static_cast<int>(int64_t{y} * dest.h / kSurfaceHeight); };
    std::vector<SDL_Rect> updated;
    for (const SDL_Rect& area : areas) {
      const int x0 = std::max(0, toX(area.x) - 1);
      const int y0 = std::max(0, toY(area.y) - 1);
      const int x1 = std::min(dest.w, toX(area.x + area.w) + 2);
      const int y1 = std::min(dest.h, toY(area.y + area.h) + 2);
      const SDL_Rect from{x0, y0, x1 - x0, y1 - y0};
      const SDL_Rect to{dest.x + x0, dest.y + y0, from.w, from.h};
      SDL_RenderCopy(renderer_, texture, &from, &to);
      updated.push_back(to);
    }
    SDL_RenderFlush(renderer_);
    SDL_UpdateWindowSurfaceRects(window_, updated.data(), static_cast<int>(updated.size()));
  } else {
    if (dest.w != outWidth || dest.h != outHeight) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, texture, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }
  windowComplete_ = true;
  shownSlot_ = slot;
}

void SdlMachine::PresentNow() {
  TakeFrame();
  Present(MonotonicMicros());
}

void SdlMachine::SaveScreenshot() {
  // The canvas as shown: its 640x350 pixels in the palette's colours, the 4:3 stretch left to
  // the viewer, so each pixel of the game is one pixel of the file.
  TakeFrame();
  bool blink = true, cursor = true;
  PhasesAt(MonotonicMicros(), blink, cursor);
  RenderCanvas(blink, cursor);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormatFrom(
      rgb_.get(), kSurfaceWidth, kSurfaceHeight, 32, kSurfaceWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (canvas == nullptr) return;
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(canvas, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(canvas);
  if (shot == nullptr) return;
  const std::filesystem::path dir =
      screenshotDir_.empty() ? std::filesystem::current_path() : screenshotDir_;
  IMG_SavePNG(shot, (dir / NextScreenshotName(dir)).c_str());
  SDL_FreeSurface(shot);
  dirty_ = true;
}

}  // namespace zorbik
