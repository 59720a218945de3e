#pragma once
#include "game.h"

namespace zorbik {

void SetUpBonusRound(Game& g);
void StepBonusRound(Game& g);

}  // namespace zorbik
