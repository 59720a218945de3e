#include "pc/machine.h"

#include <cstdlib>
#include <new>
#include <type_traits>

namespace zorbik {

// calloc's zero bytes are the frame: an aggregate's lifetime begins in the memory that calloc
// gives, and nothing has to run at its end.
static_assert(std::is_aggregate_v<Frame> && std::is_trivially_destructible_v<Frame>);

void FreeFrame::operator()(Frame* frame) const noexcept {
  std::free(frame);
}

BlankFrame NewBlankFrame() {
  // glibc serves a block this large from fresh pages of the system, which are zero already, and
  // its calloc then writes none of them; a block it reuses, it clears.
  void* memory = std::calloc(1, sizeof(Frame));
  if (memory == nullptr) throw std::bad_alloc();
  BlankFrame frame(static_cast<Frame*>(memory));
  // The members whose start is not zero; graphics, pixels and cells start as the zero bytes.
  frame->cursorColumn = 1;
  frame->cursorRow = 1;
  frame->cursorVisible = true;
  return frame;
}

void Machine::Snapshot(Frame& frame) const {
  if (!Attached()) return;
  frame.graphics = surface_->GraphicsShown();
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
