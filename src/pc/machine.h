// The devices the game talks to: clocks and waits, the key queue, the speaker, the display.
// Two machines implement this: the desktop one (SDL) and a headless one for tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "pc/console.h"
#include "pc/surface.h"

namespace zorbik {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct DateOfDay {
  int year = 1990, month = 1, day = 1, weekday = 1;  // weekday 0 = Sunday
};

// A copy of what the display shows, taken at a blocking call. NewBlankFrame repeats these
// starting values: a change here goes there too.
struct Frame {
  bool graphics = false;
  std::array<uint8_t, kSurfaceWidth * kSurfaceHeight> pixels{};
  TextCells cells{};
  int cursorColumn = 1, cursorRow = 1;
  bool cursorVisible = true;
};

struct FreeFrame {
  void operator()(Frame* frame) const noexcept;
};
using BlankFrame = std::unique_ptr<Frame, FreeFrame>;

// A frame as Frame{} starts, on the heap, whose pixels are left in fresh zeroed pages that the
// system maps only when they are first written. Built in place, a frame writes its 220 KB of
// pixels, a page fault every 4 KB, though a frame of text never looks at them.
BlankFrame NewBlankFrame();

// Raised from a blocking call when the player closes the window or the process is told to stop.
struct ProgramExit {
  int code = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // The surface and console whose picture this machine shows.
  void Attach(const Surface& surface, const Console& console) {
    surface_ = &surface;
    console_ = &console;
  }

  // Whether a real display could be opened; without one the game reports "Graphics error".
  virtual bool DisplayPresent() const { return true; }

  virtual void Wait(int ms) = 0;
  // Publishes this frame and waits for the next display refresh.
  virtual void WaitRetrace() = 0;
  virtual bool KeyWaiting() = 0;
  virtual int ReadKeyCode() = 0;
  virtual void StartTone(int hz) = 0;
  virtual void StopTone() = 0;
  virtual TimeOfDay ReadTime() = 0;
  virtual DateOfDay ReadDate() = 0;
  // A monotonic clock in microseconds (the timer chip and tick count are derived from it).
  virtual int64_t MonotonicMicros() = 0;
  // The key that a device's accepting button (a game controller's A) types from now on: Enter,
  // unless the screen waiting for it starts with another key. Keyboards ignore it.
  virtual void SetAcceptKey(int code) { (void)code; }

 protected:
  bool Attached() const { return surface_ != nullptr && console_ != nullptr; }
  void Snapshot(Frame& frame) const;
  // Snapshot, saying whether the display shows anything other than frame held.
  bool SnapshotChanged(Frame& frame) const;
  const Surface* AttachedSurface() const { return surface_; }
  const Console* AttachedConsole() const { return console_; }

 private:
  const Surface* surface_ = nullptr;
  const Console* console_ = nullptr;
};

}  // namespace zorbik
