#include "desktop/present_pacer.h"

#include <algorithm>

namespace zorbik {
namespace {

constexpr int kBlinkRefreshes = 16;
constexpr int kCursorRefreshes = 8;

}  // namespace

Phases PhasesAt(int64_t gameUs) {
  const int64_t refresh = RefreshAt(gameUs);
  return Phases{(refresh / kBlinkRefreshes) % 2 == 0, (refresh / kCursorRefreshes) % 2 == 0};
}

void PresentPacer::FrameTaken(bool urgent) {
  dirty_ = true;
  frameTaken_ = true;
  urgent_ = urgent_ || urgent;
}

bool PresentPacer::Dirty(const PacerLook& look) const {
  if (dirty_) return true;
  const Phases now = PhasesAt(look.gameUs);
  return (look.blinks && now.blink != shown_.blink) ||
         (look.hasCursor && now.cursor != shown_.cursor);
}

int64_t PresentPacer::NextPhaseChangeUs(const PacerLook& look) {
  int period = 0;
  if (look.hasCursor) {
    period = kCursorRefreshes;
  } else if (look.blinks) {
    period = kBlinkRefreshes;
  } else {
    return -1;
  }
  return RefreshStartUs((RefreshAt(look.gameUs) / period + 1) * period);
}

PacerPlan PresentPacer::Plan(const PacerLook& look, int64_t quietWaitUs) const {
  PacerPlan plan;
  plan.waitUs = quietWaitUs;
  const bool dirty = Dirty(look);
  const int64_t due = lastPresentUs_ + intervalUs_;
  // Until the game shows its first frame there is nothing to draw: a black picture would only
  // hold the first real one back by a present's time.
  if (dirty && look.frameValid) {
    // Presents keep the display's pace, but a frame that answers a key goes at once.
    if (urgent_ || look.rawUs >= due) {
      plan.present = true;
      return plan;
    }
    plan.waitUs = std::min(plan.waitUs, due - look.rawUs);
    plan.wakeOnFrame = false;
    return plan;
  }
  if (!dirty && !look.paused) {
    const int64_t change = NextPhaseChangeUs(look);
    if (change >= 0)
      plan.waitUs = std::min(plan.waitUs, std::max<int64_t>(change - look.gameUs, 0));
  }
  if (look.frameValid && look.rawUs < due && framesComing_) {
    // Just presented a frame of the game's, which likely goes on publishing: one published
    // before the next present is due would wait for it anyway, so the loop looks then instead
    // of being woken for each one. After a turn of the blink or the cursor alone, the game's
    // next frame wakes the loop.
    plan.waitUs = std::min(plan.waitUs, due - look.rawUs);
    plan.wakeOnFrame = false;
  }
  return plan;
}

void PresentPacer::Presented(int64_t rawUs, int64_t gameUs) {
  dirty_ = false;
  urgent_ = false;
  lastPresentUs_ = rawUs;
  shown_ = PhasesAt(gameUs);
  framesComing_ = frameTaken_;
  frameTaken_ = false;
}

bool InputPacer::PumpDue(int64_t rawUs, bool eventsRead) const {
  const int64_t every = pollEveryUs_ > 0 ? pollEveryUs_ : kPumpEveryUs;
  return eventsRead || rawUs - lastPumpUs_ >= every;
}

void InputPacer::ConnectionRead(int64_t rawUs) {
  lastPumpUs_ = rawUs;
  paceUntilUs_ = rawUs + kPumpPaceForUs;
}

int64_t InputPacer::QuietWaitUs(int64_t rawUs) const {
  // A controller's inputs come in no file the loop can wait on: they are read as SDL's own wait
  // reads them.
  if (pollEveryUs_ > 0) return std::max<int64_t>(lastPumpUs_ + pollEveryUs_ - rawUs, 0);
  // Pumps come along with the wakes there are anyway; only for a while after an event are they
  // a reason to wake.
  if (rawUs < paceUntilUs_) return std::max<int64_t>(lastPumpUs_ + kPumpEveryUs - rawUs, 0);
  return kQuietWaitUs;
}

}  // namespace zorbik
