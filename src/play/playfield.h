/*
 * Draws the field and reads its colours back, Blue off the surface.
 */
#pragma once
#include <cstdint>

#include "game.h"

namespace zorbik {

void DrawPlayfield(Game& g);
int16_t ColourProbe(const Game& g, int x, int y);

}  // namespace zorbik
