#pragma once
#include "game.h"

namespace zorbik {

void SignInScreen(Game& g);

}  // namespace zorbik
