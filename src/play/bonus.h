#pragma once
#include "game.h"

namespace zorbik {

void SetUpBonusRound(Game& g);
void StepBonusRound(Game& g);
// Takes the four lines off the surface (drawn again in Xor, each in its colour); the next step
// draws them without erasing first. EraseMeanies calls it during a bonus round.
void EraseBonusLines(Game& g);

}  // namespace zorbik
