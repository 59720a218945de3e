// The bonus round. Until its lines fly, a bonus step only keeps the pace of a meanie step.
#include "play/bonus.h"

#include <cstdint>

namespace zorbik {

void SetUpBonusRound(Game&) {}

void StepBonusRound(Game& g) {
  g.console.Wait(static_cast<uint16_t>(g.SpeedSetting * g.DelayUnit));
  g.surface.SetDrawMode(Xor);  // the movement loop relies on a step leaving Xor set
}

}  // namespace zorbik
