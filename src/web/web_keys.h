// From the browser's keyboard events to the PC's key events. Pure functions of the event's
// fields, so the mapping is tested on the desktop build too.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/keyboard.h"

namespace zorbik {

// The browser's modifier state with a key, as bits.
enum WebModifier : uint8_t {
  kWebShift = 1,
  kWebCtrl = 2,
  kWebAlt = 4,
  kWebAltGraph = 8,  // the layout's AltGr, which browsers report beside (or instead of) Alt
  kWebNumLock = 16,
  kWebMeta = 32,
};

// A key-down as the page passes it on: KeyboardEvent.code (the key's place), .key (its
// character, or the name of a key without one) and the modifiers.
struct WebKeyDown {
  std::string_view code;
  std::string_view key;
  uint8_t modifiers = 0;
};

// What a key-down asks for: a key for the PC, or something the page does itself.
enum class WebKeyAction { Key, ToggleFullscreen, SaveScreenshot, Pause, Ignore };

WebKeyAction ActionOf(const WebKeyDown& e);

// The PC key event of a key-down; its character from .key when that is one character of code
// page 437.
KeyEvent KeyEventOfWeb(const WebKeyDown& e);

// A modifier alone (Shift, Ctrl, Alt, the system keys, Caps Lock, Num Lock).
bool IsModifierCode(std::string_view code);

// The code-page-437 code of a Unicode character, or -1 when the code page has none (control
// characters included).
int Cp437OfUnicode(char32_t c);

// The one character that .key holds, or -1 when it holds a key's name (or nothing).
int32_t SingleCharacter(std::string_view utf8);

}  // namespace zorbik
