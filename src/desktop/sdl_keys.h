// From SDL keyboard events to the PC's key events. Pure functions and one small translator, so
// the whole mapping can be tested without a window.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace zorbik {

// What a key-down asks for: buffer codes for the game, or something the window does itself.
struct KeyDownCodes {
  enum class Window { None, ToggleFullscreen, SaveScreenshot };
  // One key: a character code (count 1), or 0 and a scan code (count 2); count 0: nothing.
  int count = 0;
  int codes[2] = {0, 0};
  Window window = Window::None;
  KeyEvent event;  // what goes to the key buffer when count > 0
};

// The PC key and modifiers of an SDL key-down. mod holds SDL's modifier state, Num Lock
// (KMOD_NUM) included. It carries no character: those come from text input.
KeyEvent KeyEventOf(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod);

// A key-down. Keys that type a character give nothing here; their code comes from text input.
KeyDownCodes MapKeyDown(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod);

// The code-page-437 code of a Unicode character, or -1 when the code page has none. Control
// characters have none: they reach the game from key-downs.
int Cp437FromUnicode(char32_t c);

// The code-page-437 codes of a text-input event; characters outside the code page are dropped.
std::vector<int> MapTextInput(std::string_view utf8);

// Glues the two event kinds together: a key-down that gave codes or a window action swallows
// the text that follows it (Alt+A types "a" too), so no key counts twice.
class KeyTranslator {
 public:
  KeyDownCodes KeyDown(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod);
  std::vector<int> TextInput(std::string_view utf8);

 private:
  bool swallowText_ = false;
};

}  // namespace zorbik
