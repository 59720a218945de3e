/*
 * Feeds SDL's keyboard events to the input sink. A key-down goes to PauseKey first; what that
 * leaves goes to the translator, whose answer either acts on the window or posts a key. Text comes
 * as an event of its own and is posted as bare characters, unless it belongs to a key that resumed
 * a pause.
 */
#include "desktop/sdl_keyboard.h"

#include <SDL.h>

namespace zorbik {

bool SdlKeyboard::Handle(const SDL_Event& e, InputSink& sink) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      if (PauseKey(e, sink)) return true;
      const KeyDownCodes k =
          translator_.KeyDown(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod);
      using W = KeyDownCodes::Window;
      // Only the first press acts: a held key's repeats carry count 0 and so post nothing either.
      if (k.window == W::ToggleFullscreen && e.key.repeat == 0) {
        sink.ToggleFullscreen();
      } else if (k.window == W::SaveScreenshot && e.key.repeat == 0) {
        sink.SaveScreenshot();
      } else if (k.count > 0) {
        sink.PostKey(k.event);
      }
      return true;
    }
    case SDL_KEYUP:
      if (e.key.keysym.scancode == resumeScancode_) resumeScancode_ = -1;
      return true;
    case SDL_TEXTINPUT:
      if (swallowResumeText_) {
        swallowResumeText_ = false;
        return true;
      }
      for (const int code : translator_.TextInput(e.text.text)) {
        sink.PostKey(KeyEvent{.character = code});
      }
      return true;
    default:
      return false;
  }
}

bool SdlKeyboard::PauseKey(const SDL_Event& e, InputSink& sink) {
  const SDL_Keysym& key = e.key.keysym;
  // A resuming key held down: its repeats are part of it.
  if (e.key.repeat != 0 && key.scancode == resumeScancode_) {
    swallowResumeText_ = true;
    return true;
  }
  // Clears what a resuming key that typed no text, such as an arrow, left set; otherwise the next
  // key's text would be lost.
  swallowResumeText_ = false;
  if (!sink.PauseAsked()) {
    if (key.sym != SDLK_PAUSE || e.key.repeat != 0) return false;
    sink.RequestPause();
    return true;
  }
  // The window's own keys work in a pause, and a modifier alone (held while turning to another
  // window and back) keeps it.
  switch (key.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
      return false;
    default:
      break;
  }
  // Asks the pure mapping, so the translator's swallow state changes only when Handle passes it
  // the key.
  if (MapKeyDown(key.sym, key.scancode, key.mod).window != KeyDownCodes::Window::None) {
    return false;
  }
  sink.Resume();
  resumeScancode_ = key.scancode;
  swallowResumeText_ = true;
  return true;
}

}  // namespace zorbik
