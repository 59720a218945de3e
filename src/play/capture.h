#pragma once
#include "game.h"

namespace zorbik {

void CaptureRegion(Game& g);

}  // namespace zorbik
