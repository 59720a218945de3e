#pragma once
#include "game.h"

namespace zorbik {

void SpeedCalibration(Game& g);

}  // namespace zorbik
