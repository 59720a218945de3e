// Gives an SDL window the game's icon.
#pragma once

struct SDL_Window;

namespace zorbik {

void SetGameIcon(SDL_Window* window);

}  // namespace zorbik
