#include "desktop/frame_handover.h"

#include "pc/scaler.h"

namespace zorbik {

FrameHandover::FrameHandover()
    // The first screens are text: the frames' pixels stay unwritten, and cost nothing, until the
    // game shows graphics.
    : published_(NewBlankFrame()), shared_(NewBlankFrame()), front_(NewBlankFrame()) {}

bool FrameHandover::Publish(const Surface& surface, const Console& console, bool urgent) {
  // The game publishes at every blocking call; most of them show nothing new, and most frames
  // of play change a few tiles.
  Frame& p = *published_;
  const bool graphics = surface.GraphicsShown();
  const bool all =
      !publishedOnce_ || graphics != p.graphics || (graphics && publishedFrom_ != &surface);
  if (graphics) {
    // Only the tiles drawn on since the last look are compared.
    const auto& writes = surface.TileWrites();
    TileMask drawnOn;
    for (std::size_t i = 0; i < kTileCount; ++i) {
      if (writes[i] != seenTileWrites_[i]) drawnOn.set(i);
    }
    seenTileWrites_ = writes;
    publishedFrom_ = &surface;
    if (!all && drawnOn.none()) return false;
    // shared_ holds what was last published: the surface is compared with it, and a changed
    // tile is copied once on this side.
    std::lock_guard lock(mutex_);
    Frame& s = *shared_;
    if (all) {
      s.pixels = surface.Pixels();
      sharedAll_ = true;
    } else {
      TileMask tiles;
      CopyChangedTiles(surface.Pixels().data(), s.pixels.data(), drawnOn, tiles);
      if (tiles.none()) return false;
      sharedTiles_ |= tiles;
    }
    s.graphics = true;
    sharedFresh_ = true;
    sharedUrgent_ = sharedUrgent_ || urgent;
  } else {
    const bool same =
        !all && p.cells == console.Cells() && p.cursorColumn == console.CursorColumn() &&
        p.cursorRow == console.CursorRow() && p.cursorVisible == console.CursorVisible();
    if (same) return false;
    p.cells = console.Cells();
    p.cursorColumn = console.CursorColumn();
    p.cursorRow = console.CursorRow();
    p.cursorVisible = console.CursorVisible();
    std::lock_guard lock(mutex_);
    Frame& s = *shared_;
    s.cells = p.cells;
    s.cursorColumn = p.cursorColumn;
    s.cursorRow = p.cursorRow;
    s.cursorVisible = p.cursorVisible;
    sharedAll_ = sharedAll_ || all;
    s.graphics = false;
    sharedFresh_ = true;
    sharedUrgent_ = sharedUrgent_ || urgent;
  }
  p.graphics = graphics;
  publishedOnce_ = true;
  return true;
}

bool FrameHandover::Fresh() {
  std::lock_guard lock(mutex_);
  return sharedFresh_;
}

FrameHandover::Taken FrameHandover::Take() {
  Taken taken;
  std::lock_guard lock(mutex_);
  if (!sharedFresh_) return taken;
  const Frame& s = *shared_;
  Frame& f = *front_;
  const bool all = sharedAll_ || !frontValid_ || s.graphics != f.graphics;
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
    changed_.reset();
  } else if (changed_) {
    *changed_ |= sharedTiles_;
  }
  taken.frame = true;
  taken.urgent = sharedUrgent_;
  sharedTiles_.reset();
  sharedAll_ = false;
  sharedFresh_ = false;
  sharedUrgent_ = false;
  frontValid_ = true;
  return taken;
}

}  // namespace zorbik
