/*
 * Copies the picture now showing, surface pixels or console cells with their cursor, into a
 * caller's Frame, on request only when it differs from what that Frame holds.
 */
#include "platform/machine.h"

namespace zorbik {

void Machine::Snapshot(Frame& frame) const {
  if (!Attached()) return;
  frame.graphics = surface_->GraphicsShown();
  // Only the current mode's fields are filled; the others keep what the frame held before.
  if (frame.graphics) {
    frame.pixels = surface_->Pixels();
  } else {
    frame.cells = console_->Cells();
    frame.cursorColumn = console_->CursorColumn();
    frame.cursorRow = console_->CursorRow();
    frame.cursorVisible = console_->CursorVisible();
  }
}

bool Machine::SnapshotChanged(Frame& frame) const {
  if (!Attached()) return false;
  const bool graphics = surface_->GraphicsShown();
  // A switch of mode alone counts as a change, while leftovers in the other mode's fields are
  // never compared.
  const bool same = frame.graphics == graphics &&
                    (graphics ? frame.pixels == surface_->Pixels()
                              : frame.cells == console_->Cells() &&
                                    frame.cursorColumn == console_->CursorColumn() &&
                                    frame.cursorRow == console_->CursorRow() &&
                                    frame.cursorVisible == console_->CursorVisible());
  if (same) return false;
  Snapshot(frame);
  return true;
}

}  // namespace zorbik
