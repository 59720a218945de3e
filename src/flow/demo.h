#pragma once
#include "game.h"

namespace zorbik {

void Demonstration(Game& g);

}  // namespace zorbik
