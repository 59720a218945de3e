/*
 * Turns a browser's key-down report into what the game understands. ActionOf decides whether a
 * press is a command of the page, such as a screenshot, a key to ignore, or one for the game.
 * KeyEventOfWeb builds the game's event from two separate sources: the key's name comes mainly
 * from .code, the character from .key, decoded from UTF-8 and then looked up in code page 437.
 * Apart from constant tables nothing is kept between calls.
 */
#include "web/web_keys.h"

#include <array>
#include <utility>

namespace zorbik {
namespace {

// Code page 437's upper half, 128 to 255, as Unicode.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Counts on KeyName listing each run (F1 to F9, the digits, the keypad digits, A to Z) without
// gaps and in order.
KeyName Offset(KeyName first, int by) {
  return static_cast<KeyName>(static_cast<int>(first) + by);
}

// A name of .code that ends in one character of a range: "KeyA", "Digit7", "Numpad3", "F9".
int Suffix(std::string_view code, std::string_view prefix, char first, char last) {
  // The exact length keeps "F10" from passing as "F1". The result counts from first, so "F9" with
  // the range '1' to '9' gives 8, and F1 plus 8 is F9.
  if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix) return -1;
  const char c = code.back();
  return c >= first && c <= last ? c - first : -1;
}

KeyName KeyNameOfCode(std::string_view code, std::string_view key) {
  // F10 and F11 stand here because Suffix takes just one character after the prefix.
  static constexpr std::pair<std::string_view, KeyName> kNamed[] = {
      {"ArrowUp", KeyName::Up},
      {"ArrowDown", KeyName::Down},
      {"ArrowLeft", KeyName::Left},
      {"ArrowRight", KeyName::Right},
      {"Home", KeyName::Home},
      {"End", KeyName::End},
      {"PageUp", KeyName::PageUp},
      {"PageDown", KeyName::PageDown},
      {"Insert", KeyName::Insert},
      {"Delete", KeyName::Delete},
      {"F10", KeyName::F10},
      {"F11", KeyName::F11},
      {"NumpadDecimal", KeyName::KeypadPeriod},
      {"NumpadEnter", KeyName::KeypadEnter},
      {"Enter", KeyName::Enter},
      {"Backspace", KeyName::Backspace},
      {"Tab", KeyName::Tab},
      {"Escape", KeyName::Escape},
  };
  for (const auto& [name, value] : kNamed) {
    if (code == name) return value;
  }
  if (const int n = Suffix(code, "F", '1', '9'); n >= 0) return Offset(KeyName::F1, n);
  if (const int n = Suffix(code, "Numpad", '0', '9'); n >= 0) return Offset(KeyName::Keypad0, n);
  if (const int n = Suffix(code, "Digit", '0', '9'); n >= 0) return Offset(KeyName::Digit0, n);
  // A letter is the one the layout puts there (Ctrl+A is Ctrl and the key that types "a"),
  // else the letter of the key's place on a US keyboard.
  if (key.size() == 1) {
    // One byte means ASCII. With .code "KeyQ", a .key of "a" gives A, while a Cyrillic letter
    // takes two bytes in UTF-8, skips this block and gives Q by its place.
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return Offset(KeyName::A, c - 'a');
    if (c >= 'A' && c <= 'Z') return Offset(KeyName::A, c - 'A');
  }
  if (const int n = Suffix(code, "Key", 'A', 'Z'); n >= 0) return Offset(KeyName::A, n);
  return KeyName::Other;
}

}  // namespace

// Gives -1 for control characters, 127 and whatever the code page lacks. U+00E9 stands at index 2
// of the table, so it becomes 130.
int Cp437OfUnicode(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == c) return static_cast<int>(128 + i);
  }
  return -1;
}

// The code point when the text is exactly one encoded character, else -1. The bytes C3 A9 give 3
// from the lead, then 3 * 64 + 41 = 233.
int32_t SingleCharacter(std::string_view utf8) {
  if (utf8.empty()) return -1;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  int32_t c = 0;
  if (lead < 0x80) {
    length = 1;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    return -1;
  }
  // This also turns away key names: "Enter" starts with a one-byte character but is five bytes
  // long.
  if (utf8.size() != length) return -1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return -1;
    c = (c << 6) | (byte(k) & 0x3F);
  }
  return c;
}

// The lock keys and ContextMenu count as well, so pressing one of them alone never reaches the
// game as a key.
bool IsModifierCode(std::string_view code) {
  static constexpr std::string_view kModifiers[] = {
      "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",
      "AltRight",  "MetaLeft",   "MetaRight",   "OSLeft",       "OSRight",
      "CapsLock",  "NumLock",    "ScrollLock",  "ContextMenu"};
  for (const std::string_view m : kModifiers) {
    if (code == m) return true;
  }
  return false;
}

WebKeyAction ActionOf(const WebKeyDown& e) {
  if (e.code == "F12") return WebKeyAction::SaveScreenshot;
  const bool alt = (e.modifiers & (kWebAlt | kWebAltGraph)) != 0;
  // Must come before the final return, or Alt+Enter would reach the game as a plain Enter.
  if (alt && (e.code == "Enter" || e.code == "NumpadEnter")) {
    return WebKeyAction::ToggleFullscreen;
  }
  if (e.code == "Pause") return WebKeyAction::Pause;
  if (IsModifierCode(e.code)) return WebKeyAction::Ignore;
  return WebKeyAction::Key;
}

KeyEvent KeyEventOfWeb(const WebKeyDown& e) {
  KeyEvent k;
  k.key = KeyNameOfCode(e.code, e.key);
  if ((e.modifiers & kWebShift) != 0) k.modifiers |= kShift;
  if ((e.modifiers & kWebCtrl) != 0) k.modifiers |= kCtrl;
  // Browsers report AltGr as AltGraph, on some systems with Ctrl and Alt beside it: a key typed
  // with it is a character, as on the desktop's right Alt.
  if ((e.modifiers & kWebAltGraph) != 0) {
    // Runs after Ctrl was set above, since it has to clear that bit again; the else keeps kAlt out
    // too.
    k.modifiers = static_cast<uint8_t>((k.modifiers & ~kCtrl) | kAltGr);
  } else if ((e.modifiers & kWebAlt) != 0) {
    k.modifiers |= kAlt;
  }
  if ((e.modifiers & kWebNumLock) != 0) k.modifiers |= kNumLock;
  const int32_t c = SingleCharacter(e.key);
  // A key name such as "ArrowUp" leaves the character at its default, while a single character
  // outside the code page, such as the euro sign, sets it to -1.
  if (c >= 0) k.character = Cp437OfUnicode(static_cast<char32_t>(c));
  return k;
}

}  // namespace zorbik
