#pragma once
#include "game.h"

namespace zorbik {

void LoadScores(Game& g);

}  // namespace zorbik
