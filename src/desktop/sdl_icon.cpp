#include "desktop/sdl_icon.h"

#include <SDL.h>

#include "desktop/window_icon.h"

namespace zorbik {

void SetGameIcon(SDL_Window* window) {
  const IconImage icon = WindowIcon();
  // SDL copies the pixels, so the surface may borrow the generated table for the call.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb), icon.width, icon.height,
                                         32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace zorbik
