#include "desktop/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
#endif

namespace zorbik {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

XErrorHandler gPreviousXErrorHandler = nullptr;

// SDL wakes its waiting display thread by an X event sent to the window over a second
// connection; the server may take the window's destruction at the end from the first connection
// before that event, and Xlib's default answer to the error is to end the program with code 1.
int OnXError(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return gPreviousXErrorHandler != nullptr ? gPreviousXErrorHandler(display, e) : 0;
}

}  // namespace

void InstallXErrorHandler() {
  if (gPreviousXErrorHandler == nullptr) gPreviousXErrorHandler = XSetErrorHandler(OnXError);
}
#else
void InstallXErrorHandler() {}
#endif

}  // namespace zorbik
