/*
 * Finds hits by reading back pixels sampled beside the open trail.
 */
#pragma once
#include "game.h"

namespace zorbik {

void RecordTrailSample(Game& g);
void CheckTrailHits(Game& g);

}  // namespace zorbik
