#include "web/web_machine.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/palette.h"
#include "pc/pause_overlay.h"
#include "pc/speaker.h"
#include "web/web_keys.h"

// The page's side, in web_machine.js.
extern "C" {
// What the page passes on: a key going down or up, or a request to pause.
struct WebEventRecord {
  // 1 key down, 2 key up, 3 pause (the tab hidden or the focus lost), 4 watch the replay the
  // page put in kReplayPath, 5 play it through
  int32_t type;
  int32_t modifiers;
  int32_t repeat;
  char code[32];
  char key[32];
};
// Unwinds to the browser until an event arrives or timeoutMs pass (-1: no timeout; 0: only
// the browser's turn).
void zorbik_wait_event(double timeoutMs);
int zorbik_take_event(WebEventRecord* out);
void zorbik_present(const uint32_t* rgba, int x, int y, int width, int height);
void zorbik_tone(int hz, double gameMs);
void zorbik_speaker_paused(int paused);
void zorbik_sync_files();
void zorbik_toggle_fullscreen();
void zorbik_save_screenshot();
void zorbik_report_clock(double gameMs, int paused);
}

namespace zorbik {

namespace {

// The 60 Hz of the monitors the game was made for: WaitRetrace, blink and cursor follow it.
constexpr int64_t kRefreshHz = 60;
constexpr int kBlinkRefreshes = 16;
constexpr int kCursorRefreshes = 8;
// A KeyWaiting loop that never waits is held to this pace, and it is where the browser gets
// its turn: without that no key would ever arrive.
constexpr int64_t kIdlePollUs = 1000;
// Blocking calls shorter than this present at most this often: the page shows a frame per
// refresh anyway, and play makes hundreds of such calls a second.
constexpr int64_t kPresentEveryUs = 1'000'000 / 60;
// The game never keeps the browser waiting longer than this: the page's events, timers and
// sound need their turns.
constexpr int64_t kYieldEveryUs = 4000;
// How often the score file is looked at while the game runs.
constexpr int64_t kFileLookUs = 200'000;
constexpr char kScoreFile[] = "zorbik.scr";
// Where the page puts a replay file it was given.
constexpr char kReplayPath[] = "/tmp/replay.zrp";

int64_t RefreshAt(int64_t us) {
  return us * kRefreshHz / 1'000'000;
}
int64_t RefreshStartUs(int64_t refresh) {
  return (refresh * 1'000'000 + kRefreshHz - 1) / kRefreshHz;
}
void PhasesAt(int64_t us, bool& blink, bool& cursor) {
  const int64_t refresh = RefreshAt(us);
  blink = (refresh / kBlinkRefreshes) % 2 == 0;
  cursor = (refresh / kCursorRefreshes) % 2 == 0;
}

// The palette as the page's RGBA bytes in memory.
constexpr std::array<uint32_t, 16> RgbaPalette() {
  std::array<uint32_t, 16> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Rgb c = kPalette[i];
    out[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
  }
  return out;
}
constexpr std::array<uint32_t, 16> kRgba = RgbaPalette();

// Where pixel (x, y) lies in the canvas's rows.
constexpr std::size_t Offset(int x, int y) {
  return static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x);
}

}  // namespace

WebMachine::WebMachine() {
  lastYieldRawUs_ = RawMicros();
}

int64_t WebMachine::RawMicros() {
  return static_cast<int64_t>(emscripten_get_now() * 1000.0);
}

int64_t WebMachine::MonotonicMicros() {
  return clock_.GameTime(RawMicros());
}

void WebMachine::TakeEvents() {
  WebEventRecord e{};
  while (zorbik_take_event(&e) != 0) {
    e.code[sizeof e.code - 1] = 0;
    e.key[sizeof e.key - 1] = 0;
    switch (e.type) {
      case 1:
        KeyDown({e.code, e.key, static_cast<uint8_t>(e.modifiers)}, e.repeat != 0);
        break;
      case 2:
        if (std::strcmp(e.code, resumeCode_) == 0) resumeCode_[0] = 0;
        break;
      case 3:
        pauseRequested_ = true;
        break;
      case 4:
      case 5:
        // One replay at a time; the game's own picture comes back whole after it.
        if (replayFile_ && !inReplay_) {
          inReplay_ = true;
          replayFile_(kReplayPath, e.type == 4);
          inReplay_ = false;
          shownValid_ = false;
          Draw(true);
        }
        break;
      default:
        break;
    }
  }
}

void WebMachine::KeyDown(const WebKeyDown& e, bool repeat) {
  const WebKeyAction action = ActionOf(e);
  // A resuming key held down: its repeats are part of it.
  if (repeat && resumeCode_[0] != 0 && e.code == resumeCode_) return;
  switch (action) {
    case WebKeyAction::ToggleFullscreen:
      if (!repeat) zorbik_toggle_fullscreen();
      return;
    case WebKeyAction::SaveScreenshot:
      if (repeat) return;
      // In a pause the page shows the picture dimmed; the screenshot is the game's own.
      if (pauseShown_) PutRows(0, 0, kSurfaceWidth, kSurfaceHeight);
      zorbik_save_screenshot();
      if (pauseShown_) zorbik_present(dimmed_.data(), 0, 0, kSurfaceWidth, kSurfaceHeight);
      return;
    case WebKeyAction::Ignore:
      // A modifier alone (held while turning to another tab and back) keeps a pause.
      return;
    case WebKeyAction::Pause:
    case WebKeyAction::Key:
      break;
  }
  if (pauseRequested_) {
    pauseRequested_ = false;
    const std::size_t n = std::min(e.code.size(), sizeof resumeCode_ - 1);
    std::memcpy(resumeCode_, e.code.data(), n);
    resumeCode_[n] = 0;
    return;
  }
  if (action == WebKeyAction::Pause) {
    if (!repeat) pauseRequested_ = true;
    return;
  }
  resumeCode_[0] = 0;
  keys_.Post(KeyEventOfWeb(e));
}

void WebMachine::Enter() {
  TakeEvents();
  if (pauseRequested_) HoldWhilePaused();
  const int64_t raw = RawMicros();
  if (raw - lastFileLookUs_ >= kFileLookUs) WatchScoreFile();
  if (raw - lastYieldRawUs_ >= kYieldEveryUs) {
    zorbik_wait_event(0);
    lastYieldRawUs_ = RawMicros();
    TakeEvents();
    if (pauseRequested_) HoldWhilePaused();
  }
}

void WebMachine::HoldWhilePaused() {
  Draw(false);  // the picture the pause shows is the newest
  clock_.Pause(RawMicros());
  zorbik_speaker_paused(1);
  pauseShown_ = true;
  dimmed_.assign(rgba_.begin(), rgba_.end());
  DrawPauseOverlay(dimmed_.data(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth,
                   {0, 0, kSurfaceWidth, kSurfaceHeight}, {0x00FFFFFF, 0x00FFFFFF, 0});
  zorbik_present(dimmed_.data(), 0, 0, kSurfaceWidth, kSurfaceHeight);
  WatchScoreFile();
  zorbik_report_clock(static_cast<double>(MonotonicMicros()) / 1000.0, 1);
  while (pauseRequested_) {
    zorbik_wait_event(-1);
    TakeEvents();
  }
  lastYieldRawUs_ = RawMicros();
  clock_.Resume(lastYieldRawUs_);
  pauseShown_ = false;
  zorbik_speaker_paused(0);
  PutRows(0, 0, kSurfaceWidth, kSurfaceHeight);
  zorbik_report_clock(static_cast<double>(MonotonicMicros()) / 1000.0, 0);
}

void WebMachine::Block(int64_t deadlineUs, bool untilKey) {
  for (;;) {
    TakeEvents();
    if (pauseRequested_) HoldWhilePaused();
    if (untilKey && keys_.CodeWaiting()) break;
    const int64_t now = MonotonicMicros();
    if (deadlineUs >= 0 && now >= deadlineUs) break;
    int64_t wakeUs = deadlineUs;
    // A text screen's blink and cursor go on while the game waits.
    if (shownValid_ && !shownGraphics_) {
      Draw(false);
      const int64_t phase =
          RefreshStartUs((RefreshAt(now) / kCursorRefreshes + 1) * kCursorRefreshes);
      wakeUs = wakeUs < 0 ? phase : std::min(wakeUs, phase);
    }
    double timeoutMs = -1;
    if (wakeUs >= 0) {
      timeoutMs = static_cast<double>(clock_.MonotonicAt(wakeUs) - RawMicros()) / 1000.0;
      timeoutMs = std::max(timeoutMs, 0.0);
    }
    if (timeoutMs < 0 || timeoutMs > 250) WatchScoreFile();
    zorbik_report_clock(static_cast<double>(now) / 1000.0, 0);
    zorbik_wait_event(timeoutMs);
    lastYieldRawUs_ = RawMicros();
  }
}

void WebMachine::Wait(int ms) {
  const int64_t blockUs = static_cast<int64_t>(std::max(ms, 0)) * 1000;
  const int64_t deadline = MonotonicMicros() + blockUs;
  // A wait of nothing is no wait: a loop of looks and such waits is still held to its pace.
  if (ms > 0) idlePollUs_ = -1;
  Enter();
  Present(blockUs);
  if (ms > 0) Block(deadline, false);
}

void WebMachine::WaitRetrace() {
  const int64_t next = RefreshAt(MonotonicMicros()) + 1;
  idlePollUs_ = -1;
  Enter();
  Present(-1);  // each refresh of an animation is its own frame
  Block(RefreshStartUs(next), false);
}

bool WebMachine::KeyWaiting() {
  Enter();
  Present(kIdlePollUs);
  if (keys_.CodeWaiting()) {
    idlePollUs_ = -1;
    return true;
  }
  const int64_t now = MonotonicMicros();
  if (idlePollUs_ >= 0 && now - idlePollUs_ < kIdlePollUs) {
    Block(idlePollUs_ + kIdlePollUs, true);
    idlePollUs_ += kIdlePollUs;
    return keys_.CodeWaiting();
  }
  idlePollUs_ = now;
  return false;
}

int WebMachine::ReadKeyCode() {
  idlePollUs_ = -1;
  Enter();
  Present(-1);
  Block(-1, true);
  return keys_.ReadCode();
}

void WebMachine::StartTone(int hz) {
  if (!ToneReachesSpeaker(hz)) return;
  toneHz_ = hz;
  zorbik_tone(hz, static_cast<double>(MonotonicMicros()) / 1000.0);
}

void WebMachine::StopTone() {
  toneHz_ = 0;
  zorbik_tone(0, static_cast<double>(MonotonicMicros()) / 1000.0);
}

TimeOfDay WebMachine::ReadTime() {
  return calendar_.ReadTime();
}

DateOfDay WebMachine::ReadDate() {
  return calendar_.ReadDate();
}

// --- The canvas
// -----------------------------------------------------------------------------------

void WebMachine::Present(int64_t blockUs) {
  const int64_t now = MonotonicMicros();
  if (blockUs >= 0 && blockUs < kPresentEveryUs && now - lastPresentUs_ < kPresentEveryUs) return;
  lastPresentUs_ = now;
  Draw(false);
}

void WebMachine::Draw(bool all) {
  if (!Attached() || pauseShown_) return;
  const Surface& surface = *AttachedSurface();
  const bool graphics = surface.GraphicsShown();
  all = all || !shownValid_ || graphics != shownGraphics_;
  int x0 = kSurfaceWidth, y0 = kSurfaceHeight, x1 = 0, y1 = 0;
  if (graphics) {
    const auto& pixels = surface.Pixels();
    const auto& writes = surface.TileWrites();
    if (all) {
      shown_ = pixels;
      x0 = y0 = 0;
      x1 = kSurfaceWidth;
      y1 = kSurfaceHeight;
    } else {
      // Only the tiles drawn on since the last look are compared.
      for (std::size_t tile = 0; tile < kTileCount; ++tile) {
        if (writes[tile] == seenTileWrites_[tile]) continue;
        const int tx = static_cast<int>(tile % kTileColumns) * kTileWidth;
        const int ty = static_cast<int>(tile / kTileColumns) * kTileHeight;
        bool changed = false;
        for (int y = ty; y < ty + kTileHeight; ++y) {
          const std::size_t at = Offset(tx, y);
          if (std::memcmp(&shown_[at], &pixels[at], kTileWidth) != 0) {
            std::memcpy(&shown_[at], &pixels[at], kTileWidth);
            changed = true;
          }
        }
        if (!changed) continue;
        x0 = std::min(x0, tx);
        y0 = std::min(y0, ty);
        x1 = std::max(x1, tx + kTileWidth);
        y1 = std::max(y1, ty + kTileHeight);
      }
    }
    seenTileWrites_ = writes;
  } else {
    const Console& console = *AttachedConsole();
    bool blink = true, cursor = true;
    PhasesAt(MonotonicMicros(), blink, cursor);
    const bool same =
        !all && blink == shownBlink_ && cursor == shownCursor_ &&
        std::memcmp(text_.cells.data(), console.Cells().data(), text_.cells.size()) == 0 &&
        text_.cursorColumn == console.CursorColumn() && text_.cursorRow == console.CursorRow() &&
        text_.cursorVisible == console.CursorVisible();
    if (same) return;
    text_.graphics = false;
    text_.cells = console.Cells();
    text_.cursorColumn = console.CursorColumn();
    text_.cursorRow = console.CursorRow();
    text_.cursorVisible = console.CursorVisible();
    shownBlink_ = blink;
    shownCursor_ = cursor;
    static Raster drawn;
    RenderTextFrame(text_, blink, cursor, drawn);
    for (int y = 0; y < kSurfaceHeight; ++y) {
      const std::size_t at = Offset(0, y);
      if (!all && std::memcmp(&shown_[at], &drawn[at], kSurfaceWidth) == 0) continue;
      std::memcpy(&shown_[at], &drawn[at], kSurfaceWidth);
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
    x0 = 0;
    x1 = kSurfaceWidth;
  }
  shownValid_ = true;
  shownGraphics_ = graphics;
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    for (std::size_t at = Offset(x0, y), end = Offset(x1, y); at < end; ++at) {
      rgba_[at] = kRgba[shown_[at] & 15];
    }
  }
  PutRows(x0, y0, x1, y1);
}

void WebMachine::PutRows(int x0, int y0, int x1, int y1) {
  zorbik_present(rgba_.data(), x0, y0, x1 - x0, y1 - y0);
}

// --- The score file
// -------------------------------------------------------------------------------

void WebMachine::WatchScoreFile() {
  lastFileLookUs_ = RawMicros();
  struct stat info {};
  if (stat(kScoreFile, &info) != 0) {
    info = {};
    info.st_size = -1;
  }
  // The game replaces the file whole, so a save is a new file.
  if (info.st_ino == scoreIno_ && info.st_mtime == scoreTime_ && info.st_size == scoreSize_) {
    return;
  }
  scoreIno_ = info.st_ino;
  scoreTime_ = info.st_mtime;
  scoreSize_ = info.st_size;
  if (scoreLooked_) zorbik_sync_files();
  scoreLooked_ = true;
}

}  // namespace zorbik
