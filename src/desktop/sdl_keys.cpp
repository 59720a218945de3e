#include "desktop/sdl_keys.h"

#include <iconv.h>

#include <unordered_map>

namespace zorbik {
namespace {

KeyDownCodes Character(int code) {
  KeyDownCodes k;
  k.count = 1;
  k.codes[0] = code;
  return k;
}

KeyDownCodes Scan(int scanCode) {
  KeyDownCodes k;
  k.count = 2;
  k.codes[0] = 0;
  k.codes[1] = scanCode;
  return k;
}

KeyDownCodes WindowKey(KeyDownCodes::Window w) {
  KeyDownCodes k;
  k.window = w;
  return k;
}

// PC scan codes of the letters A to Z.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The letter a key stands for: its keycode on Latin layouts, else the key's US position.
int LetterOf(SDL_Keycode key, SDL_Scancode scancode) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<int>(key - SDLK_a);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return scancode - SDL_SCANCODE_A;
  return -1;
}

int DigitOf(SDL_Keycode key) {
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<int>(key - SDLK_0);
  return -1;
}

// A key without a character: the code the PC's keyboard BIOS gave for it alone and with Shift,
// Ctrl or Alt held (0 where it gave none). Shift leaves the cursor block's codes as they are.
struct NamedKey {
  int plain, shift, ctrl, alt;
};

constexpr NamedKey kUp{72, 72, 141, 152};
constexpr NamedKey kDown{80, 80, 145, 160};
constexpr NamedKey kLeft{75, 75, 115, 155};
constexpr NamedKey kRight{77, 77, 116, 157};
constexpr NamedKey kHome{71, 71, 119, 151};
constexpr NamedKey kEnd{79, 79, 117, 159};
constexpr NamedKey kPageUp{73, 73, 132, 153};
constexpr NamedKey kPageDown{81, 81, 118, 161};
constexpr NamedKey kInsert{82, 82, 146, 162};
constexpr NamedKey kDelete{83, 83, 147, 163};
// Keypad 5 with Num Lock off gives nothing alone; with Ctrl it has a code of its own.
constexpr NamedKey kKeypadCentre{0, 0, 143, 0};
constexpr NamedKey kF11{133, 135, 137, 139};

const NamedKey* NamedKeyOf(SDL_Keycode key) {
  // F1 to F10.
  static constexpr NamedKey kFunctionKeys[10] = {
      {59, 84, 94, 104},  {60, 85, 95, 105}, {61, 86, 96, 106},  {62, 87, 97, 107},
      {63, 88, 98, 108},  {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
      {67, 92, 102, 112}, {68, 93, 103, 113}};
  switch (key) {
    case SDLK_UP:
      return &kUp;
    case SDLK_DOWN:
      return &kDown;
    case SDLK_LEFT:
      return &kLeft;
    case SDLK_RIGHT:
      return &kRight;
    case SDLK_HOME:
      return &kHome;
    case SDLK_END:
      return &kEnd;
    case SDLK_PAGEUP:
      return &kPageUp;
    case SDLK_PAGEDOWN:
      return &kPageDown;
    case SDLK_INSERT:
      return &kInsert;
    case SDLK_DELETE:
      return &kDelete;
    case SDLK_F11:
      return &kF11;
    default:
      if (key >= SDLK_F1 && key <= SDLK_F10) return &kFunctionKeys[key - SDLK_F1];
      return nullptr;
  }
}

// The keypad's keys as the cursor block they double for with Num Lock off.
const NamedKey* KeypadKeyOf(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_7:
      return &kHome;
    case SDL_SCANCODE_KP_8:
      return &kUp;
    case SDL_SCANCODE_KP_9:
      return &kPageUp;
    case SDL_SCANCODE_KP_4:
      return &kLeft;
    case SDL_SCANCODE_KP_5:
      return &kKeypadCentre;
    case SDL_SCANCODE_KP_6:
      return &kRight;
    case SDL_SCANCODE_KP_1:
      return &kEnd;
    case SDL_SCANCODE_KP_2:
      return &kDown;
    case SDL_SCANCODE_KP_3:
      return &kPageDown;
    case SDL_SCANCODE_KP_0:
      return &kInsert;
    case SDL_SCANCODE_KP_PERIOD:
      return &kDelete;
    default:
      return nullptr;
  }
}

// The BIOS looked at Alt first, then Ctrl, then Shift.
int CodeWith(const NamedKey& k, bool alt, bool ctrl, bool shift) {
  return alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
}

KeyDownCodes ScanOrNothing(int code) {
  return code == 0 ? KeyDownCodes{} : Scan(code);
}

// Code page 437 from Unicode, built once from the C library's own conversion table.
std::unordered_map<char32_t, int> BuildCp437Table() {
  std::unordered_map<char32_t, int> table;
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
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  return c;
}

}  // namespace

KeyDownCodes MapKeyDown(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod) {
  using W = KeyDownCodes::Window;
  if (key == SDLK_F12) return WindowKey(W::SaveScreenshot);
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    return WindowKey(W::ToggleFullscreen);
  }

  // Right Alt is AltGr on most layouts: it types characters, so only left Alt makes combinations.
  const bool alt = (mod & KMOD_LALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool numLock = (mod & KMOD_NUM) != 0;

  // Keypad digits type their characters (through text input) when Num Lock is on; Shift turns
  // them back into cursor keys, as it did on the PC, and Ctrl gives their cursor block's Ctrl
  // codes whatever Num Lock says. (With Alt the PC took keypad digits as a character's number;
  // we compose none, and Alt there is passed over.)
  if (const NamedKey* keypad = KeypadKeyOf(scancode)) {
    if (ctrl && !alt) return ScanOrNothing(keypad->ctrl);
    if (numLock != shift) return {};
    return ScanOrNothing(keypad->plain);
  }

  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Character(13);
    case SDLK_BACKSPACE:
      return Character(8);
    case SDLK_TAB:
      return shift ? Scan(15) : Character(9);
    case SDLK_ESCAPE:
      return Character(27);
    default:
      break;
  }
  // These keys type nothing, so either Alt is Alt for them.
  if (const NamedKey* named = NamedKeyOf(key)) {
    return ScanOrNothing(CodeWith(*named, (mod & KMOD_ALT) != 0, ctrl, shift));
  }

  if (alt) {
    if (const int letter = LetterOf(key, scancode); letter >= 0) {
      return Scan(kLetterScan[letter]);
    }
    // Alt with the digit row: 120 for 1 up to 129 for 0.
    if (const int digit = DigitOf(key); digit >= 0) {
      return Scan(digit == 0 ? 129 : 119 + digit);
    }
  }
  if (ctrl && !(mod & KMOD_RALT)) {
    if (const int letter = LetterOf(key, scancode); letter >= 0) {
      return Character(letter + 1);
    }
  }
  return {};
}

int Cp437FromUnicode(char32_t c) {
  static const std::unordered_map<char32_t, int> table = BuildCp437Table();
  const auto it = table.find(c);
  return it == table.end() ? -1 : it->second;
}

std::vector<int> MapTextInput(std::string_view utf8) {
  std::vector<int> codes;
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
  if (swallowText_) {
    swallowText_ = false;
    return {};
  }
  return MapTextInput(utf8);
}

}  // namespace zorbik
