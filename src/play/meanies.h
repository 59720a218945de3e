/*
 * Moves the meanies, whose Xor copies vanish when drawn again.
 */
#pragma once
#include "game.h"

namespace zorbik {

void PlaceMeanies(Game& g);
void StepMeanies(Game& g);
void EraseMeanies(Game& g);

}  // namespace zorbik
