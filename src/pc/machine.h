// The devices the game talks to: clocks and waits, the key queue, the speaker, the display.
// Two machines implement this: the desktop one (SDL) and a headless one for tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// What a game was, for the machine that keeps it: the answers given at the sign-in and the
// result it ended with.
struct GameSummary {
  std::string name;
  int16_t speed = 0;
  bool soundOff = false;
  int16_t gameType = 1;
  int16_t delayUnit = 1;
  double score = 0;      // the score when the game ended
  double highScore = 0;  // the best score of the run so far, the one the table is offered
  int16_t level = 1;
  bool cutShort = false;  // ended by a closed window or a stop signal, not at the menu
  uint32_t checksum = 0;  // of the game's state as it ended
};

// One row of the high-score table, as the machine that keeps the rows' games sees it.
struct TableRow {
  std::string name;
  double score = 0;
  int16_t level = 0;
  bool operator==(const TableRow&) const = default;
};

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

  // Replays. The game tells its machine where a game begins (with the state it begins in, as
  // bytes only the game reads), where it ends, and now and then offers a checksum of its state;
  // it asks the machine to keep the table's games beside the score file and to show one. A
  // machine that keeps no games takes no notice of any of this.
  virtual void NoteGameBegins(std::string_view /*startState*/) {}
  virtual void NoteGameEnds(const GameSummary& /*summary*/) {}
  // Whether the game should hand in a checksum now; asked once a step of play.
  virtual bool CheckpointDue() { return false; }
  virtual void NoteCheckpoint(uint32_t /*checksum*/) {}
  // Before and after the score file is written with these rows: the rows' games are saved with
  // them, so that the rows and the games on disk always belong together.
  virtual void TableSaving(const std::vector<TableRow>& /*rows*/) {}
  virtual void TableSaved(const std::vector<TableRow>& /*rows*/) {}
  // Whether the game of this row can be shown, and showing it; false when it cannot.
  virtual bool RowHasReplay(const TableRow& /*row*/) { return false; }
  virtual bool ShowRowReplay(const TableRow& /*row*/) { return false; }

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
