// The frames between the game thread, which publishes the screen at its blocking calls, and the
// display thread, which takes them to show. Only changed tiles are ever copied: the game thread
// compares the tiles it drew on with the shared frame (what it published last) and copies in
// those that changed (or the text cells); the display thread copies them on into the front
// frame, the one it shows, and keeps the tiles that changed until they are presented.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/surface.h"
#include "pc/tiles.h"

namespace zorbik {

class FrameHandover {
 public:
  FrameHandover();

  // Game thread. Hands over what the screen shows that was not published yet; false when it
  // shows nothing new. urgent: the display shows it at once, not at its own pace.
  bool Publish(const Surface& surface, const Console& console, bool urgent = false);

  // Display thread.
  // Whether a frame was published that is not taken yet.
  bool Fresh();
  struct Taken {
    bool frame = false;   // a frame was taken
    bool urgent = false;  // ... of which one was published urgent
  };
  Taken Take();
  // The frame to show; Frame{} until the first is taken.
  const Frame& Front() const { return *front_; }
  bool FrontValid() const { return frontValid_; }
  // The tiles of a graphics front frame that changed since the last Presented; nullopt when the
  // whole picture did (or the front is text, compared cell by cell where it is shown).
  const std::optional<TileMask>& ChangedTiles() const { return changed_; }
  void Presented() { changed_ = TileMask{}; }

 private:
  // Game thread: published_ holds the text last published (its pixels are never used), and the
  // surface's tile counts at the last look, and which surface they were of.
  BlankFrame published_;
  bool publishedOnce_ = false;
  std::array<uint32_t, kTileCount> seenTileWrites_{};
  const Surface* publishedFrom_ = nullptr;

  std::mutex mutex_;
  BlankFrame shared_;
  bool sharedFresh_ = false;   // shared_ holds changes the display has not taken
  bool sharedAll_ = false;     // ... of the whole picture
  bool sharedUrgent_ = false;  // ... one of them urgent
  TileMask sharedTiles_;

  // Display thread.
  BlankFrame front_;
  bool frontValid_ = false;
  std::optional<TileMask> changed_;
};

}  // namespace zorbik
