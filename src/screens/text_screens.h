#pragma once
#include "game.h"

namespace zorbik {

void TitleScreen(Game& g);
void ScoreScreen(Game& g);

}  // namespace zorbik
