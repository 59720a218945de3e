#pragma once
#include "game.h"

namespace zorbik {

// Resets the precision timer and measures its own start-stop overhead.
void TimerResetAndMeasure(Game& g);

}  // namespace zorbik
