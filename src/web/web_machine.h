// The browser machine: the canvas, the keyboard, WebAudio and the page's storage, tied to the
// game by emscripten. The game runs on the page's one thread; at each blocking call the wasm
// stack is unwound to the browser (ASYNCIFY) so that the page's events and timers run, and the
// call goes on where it stopped when its time comes or an event arrives.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pause_clock.h"
#include "pc/real_time_clock.h"
#include "pc/text_render.h"

namespace zorbik {

struct WebKeyDown;

class WebMachine : public Machine {
 public:
  WebMachine();

  void Wait(int ms) override;
  void WaitRetrace() override;
  bool KeyWaiting() override;
  int ReadKeyCode() override;
  void StartTone(int hz) override;
  void StopTone() override;
  TimeOfDay ReadTime() override;
  DateOfDay ReadDate() override;
  int64_t MonotonicMicros() override;

  // What to do with a replay file the page put at path: watch it here, or play it through as
  // fast as it goes to see where it ends. Called from a blocking call; the game waits meanwhile.
  void OnReplayFile(std::function<void(const char* path, bool watch)> run) {
    replayFile_ = std::move(run);
  }

 private:
  // The browser's clock, pauses included.
  static int64_t RawMicros();
  // Every blocking call starts here: the page's events are taken, a pause is held, and the
  // browser gets its turn when the game has kept it for too long.
  void Enter();
  // Until the game time reaches deadlineUs (-1: no deadline), or (untilKey) a key is waiting.
  void Block(int64_t deadlineUs, bool untilKey);
  void HoldWhilePaused();
  void TakeEvents();
  void KeyDown(const WebKeyDown& e, bool repeat);
  // Draws what changed onto the canvas. A short block (blockUs below the publishing period)
  // after a recent present shows nothing new: the page shows one frame per refresh anyway.
  void Present(int64_t blockUs);
  void Draw(bool all);
  void PutRows(int x0, int y0, int x1, int y1);
  void WatchScoreFile();

  PauseClock clock_;
  KeyBuffer keys_;
  int64_t idlePollUs_ = -1;
  int64_t lastYieldRawUs_ = 0;
  int64_t lastPresentUs_ = -1'000'000;
  int64_t lastFileLookUs_ = -1'000'000;

  bool pauseRequested_ = false;
  bool pauseShown_ = false;
  char resumeCode_[32] = {};  // the key that resumed: its repeats are swallowed too

  // What the canvas shows: colour indices, and the same in RGBA for the page.
  Raster shown_{};
  std::array<uint32_t, kSurfaceWidth * kSurfaceHeight> rgba_{};
  std::vector<uint32_t> dimmed_;  // the picture a pause shows
  Frame text_{};
  bool shownValid_ = false, shownGraphics_ = false;
  bool shownBlink_ = true, shownCursor_ = true;
  std::array<uint32_t, kTileCount> seenTileWrites_{};

  int toneHz_ = 0;

  std::function<void(const char*, bool)> replayFile_;
  bool inReplay_ = false;

  // The score file as last seen: a new one is put in the page's storage.
  ino_t scoreIno_ = 0;
  time_t scoreTime_ = 0;
  off_t scoreSize_ = -1;
  bool scoreLooked_ = false;

  RealTimeClock calendar_;
};

}  // namespace zorbik
