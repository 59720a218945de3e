/*
 * Translates SDL key-downs and UTF-8 text into the PC's key events and code page 437 codes. A
 * key-down is first checked for the window's own keys, then named by keypad position, keycode or
 * letter, and BufferedKeyOf decides whether it yields a code. Text is decoded one character at a
 * time and looked up in a table built on first use. KeyTranslator joins the two paths through one
 * flag, so key-downs and texts must reach it in the order they happened.
 */
#include "desktop/sdl_keys.h"

#include <iconv.h>

#include <unordered_map>

namespace zorbik {
namespace {

// The letter a key stands for: its keycode on Latin layouts, else the key's US position.
int LetterOf(SDL_Keycode key, SDL_Scancode scancode) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<int>(key - SDLK_a);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return scancode - SDL_SCANCODE_A;
  return -1;
}

// Counts on KeyName listing each run used here (digits, letters, F1 to F10, Keypad1 to Keypad9) in
// order and without gaps; an enumerator put inside a run would shift the keys after it.
KeyName Offset(KeyName first, int by) {
  return static_cast<KeyName>(static_cast<int>(first) + by);
}

KeyName KeypadKeyOf(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_0:
      return KeyName::Keypad0;
    case SDL_SCANCODE_KP_PERIOD:
      return KeyName::KeypadPeriod;
    case SDL_SCANCODE_KP_ENTER:
      return KeyName::KeypadEnter;
    default:
      // SDL numbers the keypad's digits from 1 to 9, then 0.
      if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return Offset(KeyName::Keypad1, scancode - SDL_SCANCODE_KP_1);
      }
      return KeyName::Other;
  }
}

KeyName KeyNameOf(SDL_Keycode key, SDL_Scancode scancode) {
  // The keypad by position: what its keys type follows Num Lock, not the keycode.
  if (const KeyName keypad = KeypadKeyOf(scancode); keypad != KeyName::Other) return keypad;
  switch (key) {
    case SDLK_UP:
      return KeyName::Up;
    case SDLK_DOWN:
      return KeyName::Down;
    case SDLK_LEFT:
      return KeyName::Left;
    case SDLK_RIGHT:
      return KeyName::Right;
    case SDLK_HOME:
      return KeyName::Home;
    case SDLK_END:
      return KeyName::End;
    case SDLK_PAGEUP:
      return KeyName::PageUp;
    case SDLK_PAGEDOWN:
      return KeyName::PageDown;
    case SDLK_INSERT:
      return KeyName::Insert;
    case SDLK_DELETE:
      return KeyName::Delete;
    case SDLK_F11:
      return KeyName::F11;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyName::Enter;
    case SDLK_BACKSPACE:
      return KeyName::Backspace;
    case SDLK_TAB:
      return KeyName::Tab;
    case SDLK_ESCAPE:
      return KeyName::Escape;
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10)
    return Offset(KeyName::F1, static_cast<int>(key - SDLK_F1));
  if (key >= SDLK_0 && key <= SDLK_9)
    return Offset(KeyName::Digit0, static_cast<int>(key - SDLK_0));
  // Comes last because the letter may rest on position alone: a Cyrillic keycode at SDL_SCANCODE_C
  // gives 2, and so the third letter.
  if (const int letter = LetterOf(key, scancode); letter >= 0) return Offset(KeyName::A, letter);
  return KeyName::Other;
}

KeyDownCodes WindowKey(KeyDownCodes::Window w) {
  KeyDownCodes k;
  k.window = w;
  return k;
}

// Code page 437 from Unicode, built once from the C library's own conversion table.
std::unordered_map<char32_t, int> BuildCp437Table() {
  std::unordered_map<char32_t, int> table;
  // ASCII is entered by hand, so plain text still maps when iconv does not offer the code page.
  // Control codes and 127 stay out and look up as -1.
  for (int c = 32; c < 127; ++c) table[static_cast<char32_t>(c)] = c;
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (int c = 128; c < 256; ++c) {
    char in = static_cast<char>(c);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
    if (outLeft != 0) continue;
    // The bytes are little-endian: code 0x82 comes out as E9 00 00 00, which makes U+00E9, and the
    // table maps that back to 130.
    char32_t u = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                 static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    table.emplace(u, c);
  }
  iconv_close(cd);
  return table;
}

// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes give U+FFFD.
char32_t NextUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // i must be below text.size(). The lead byte is consumed even when it is malformed, so a
  // caller's loop moves on. For C3 A9 the lead gives 3, and 3 << 6 | 0x29 is 0xE9.
  const unsigned char lead = byte(i++);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed: the next call decodes it as a lead byte.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  return c;
}

}  // namespace

KeyEvent KeyEventOf(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod) {
  KeyEvent e;
  e.key = KeyNameOf(key, scancode);
  if ((mod & KMOD_SHIFT) != 0) e.modifiers |= kShift;
  if ((mod & KMOD_CTRL) != 0) e.modifiers |= kCtrl;
  if ((mod & KMOD_LALT) != 0) e.modifiers |= kAlt;
  if ((mod & KMOD_RALT) != 0) e.modifiers |= kAltGr;
  if ((mod & KMOD_NUM) != 0) e.modifiers |= kNumLock;
  return e;
}

KeyDownCodes MapKeyDown(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod) {
  using W = KeyDownCodes::Window;
  if (key == SDLK_F12) return WindowKey(W::SaveScreenshot);
  // Checked before the buffer mapping, so Alt+Enter does not also reach the game as Enter.
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    return WindowKey(W::ToggleFullscreen);
  }
  KeyDownCodes k;
  k.event = KeyEventOf(key, scancode, mod);
  if (const std::optional<BufferedKey> b = BufferedKeyOf(k.event)) {
    if (b->extended) {
      k.count = 2;
      k.codes[1] = b->code;
    } else {
      k.count = 1;
      k.codes[0] = b->code;
    }
  }
  return k;
}

int Cp437FromUnicode(char32_t c) {
  static const std::unordered_map<char32_t, int> table = BuildCp437Table();
  const auto it = table.find(c);
  return it == table.end() ? -1 : it->second;
}

std::vector<int> MapTextInput(std::string_view utf8) {
  std::vector<int> codes;
  // The loop has no step of its own because NextUtf8 moves i. Malformed input arrives as U+FFFD,
  // which the code page lacks, so it is dropped.
  for (std::size_t i = 0; i < utf8.size();) {
    const int code = Cp437FromUnicode(NextUtf8(utf8, i));
    if (code >= 0) codes.push_back(code);
  }
  return codes;
}

KeyDownCodes KeyTranslator::KeyDown(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod) {
  KeyDownCodes k = MapKeyDown(key, scancode, mod);
  // Whatever a taken key-down might also type is dropped; a character key's text goes through.
  swallowText_ = k.count > 0 || k.window != KeyDownCodes::Window::None;
  return k;
}

std::vector<int> KeyTranslator::TextInput(std::string_view utf8) {
  // One key-down swallows one text event at most. KeyDown sets the flag afresh each time, so a
  // taken key that typed nothing does not cost a later character key its text.
  if (swallowText_) {
    swallowText_ = false;
    return {};
  }
  return MapTextInput(utf8);
}

}  // namespace zorbik
