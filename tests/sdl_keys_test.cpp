#include "desktop/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorbik {
namespace {

using W = KeyDownCodes::Window;

struct KeyCase {
  const char* name;
  SDL_Keycode key;
  SDL_Scancode scancode;
  uint16_t mod;
  std::vector<int> codes;  // what the game's buffer gets from the key-down
  W window = W::None;
};

std::vector<int> CodesOf(const KeyDownCodes& k) {
  return {k.codes, k.codes + k.count};
}

const KeyCase kKeyCases[] = {
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, {13}},
    {"KeypadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, {13}},
    {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, {8}},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, {9}},
    {"ShiftTab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, {0, 15}},
    {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, {27}},
    {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, {0, 72}},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NUM, {0, 80}},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, {0, 75}},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, {0, 77}},
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, {0, 71}},
    {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, {0, 79}},
    {"PageUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, {0, 73}},
    {"PageDown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, {0, 81}},
    {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, {0, 82}},
    {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, {0, 83}},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, {0, 59}},
    {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, {0, 63}},
    {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, {0, 68}},
    {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, {0, 133}},
    {"CtrlA", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, {1}},
    {"CtrlZ", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, {26}},
    {"CtrlShiftC", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, {3}},
    // An AZERTY keyboard: the key in the Q position is A, and Ctrl+A is still 1.
    {"CtrlAOnAzerty", SDLK_a, SDL_SCANCODE_Q, KMOD_LCTRL, {1}},
    {"AltA", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, {0, 30}},
    {"AltQ", SDLK_q, SDL_SCANCODE_Q, KMOD_LALT, {0, 16}},
    {"AltM", SDLK_m, SDL_SCANCODE_M, KMOD_LALT | KMOD_CAPS, {0, 50}},
    {"AltZ", SDLK_z, SDL_SCANCODE_Z, KMOD_LALT, {0, 44}},
    // A non-Latin layout: the letter comes from the key's position.
    {"AltOnCyrillicKey", 0x0444, SDL_SCANCODE_A, KMOD_LALT, {0, 30}},
    {"Alt1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, {0, 120}},
    {"Alt0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, {0, 129}},
    // Character keys type through text input only.
    {"LetterA", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, {}},
    {"ShiftH", SDLK_h, SDL_SCANCODE_H, KMOD_LSHIFT, {}},
    {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, {}},
    {"Digit8", SDLK_8, SDL_SCANCODE_8, KMOD_NONE, {}},
    {"AltGrQ", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, {}},
    {"AltGrCtrlQ", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT | KMOD_LCTRL, {}},
    {"ShiftAlone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, {}},
    {"F12AltGr", SDLK_F12, SDL_SCANCODE_F12, KMOD_RALT, {}, W::SaveScreenshot},
    // Keypad: digits with Num Lock on come as text, cursor codes with it off.
    {"Keypad8NumLock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, {}},
    {"Keypad8", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, {0, 72}},
    {"Keypad2", SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, {0, 80}},
    {"Keypad4", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, {0, 75}},
    {"Keypad6", SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NONE, {0, 77}},
    {"Keypad7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, {0, 71}},
    {"Keypad1", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, {0, 79}},
    {"Keypad9", SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, {0, 73}},
    {"Keypad3", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, {0, 81}},
    {"Keypad0", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, {0, 82}},
    {"KeypadPeriod", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, {0, 83}},
    {"Keypad5", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, {}},
    // Some systems report the cursor keysym for a keypad key with Num Lock off.
    {"KeypadAsUp", SDLK_UP, SDL_SCANCODE_KP_8, KMOD_NONE, {0, 72}},
    {"ShiftKeypad8NumLock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, {0, 72}},
    {"KeypadPlus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, {}},
    // The window's own keys.
    {"AltEnter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, {}, W::ToggleFullscreen},
    {"AltGrEnter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT, {}, W::ToggleFullscreen},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, {}, W::SaveScreenshot},
};

class KeyDownTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDownTest, GivesTheBufferCodes) {
  const KeyCase& c = GetParam();
  const KeyDownCodes k = MapKeyDown(c.key, c.scancode, c.mod);
  EXPECT_EQ(CodesOf(k), c.codes);
  EXPECT_EQ(k.window, c.window);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDownTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// The PC's codes of the keys without a character with each modifier: alone, Shift, Ctrl, Alt.
struct ModifiedCase {
  const char* name;
  SDL_Keycode key;
  SDL_Scancode scancode;
  int plain, shift, ctrl, alt;
};

const ModifiedCase kModifiedCases[] = {
    {"Up", SDLK_UP, SDL_SCANCODE_UP, 72, 72, 141, 152},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 80, 80, 145, 160},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 75, 75, 115, 155},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 77, 77, 116, 157},
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, 71, 71, 119, 151},
    {"End", SDLK_END, SDL_SCANCODE_END, 79, 79, 117, 159},
    {"PageUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 73, 73, 132, 153},
    {"PageDown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 81, 81, 118, 161},
    {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, 82, 82, 146, 162},
    {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 83, 83, 147, 163},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, 59, 84, 94, 104},
    {"F2", SDLK_F2, SDL_SCANCODE_F2, 60, 85, 95, 105},
    {"F3", SDLK_F3, SDL_SCANCODE_F3, 61, 86, 96, 106},
    {"F4", SDLK_F4, SDL_SCANCODE_F4, 62, 87, 97, 107},
    {"F5", SDLK_F5, SDL_SCANCODE_F5, 63, 88, 98, 108},
    {"F6", SDLK_F6, SDL_SCANCODE_F6, 64, 89, 99, 109},
    {"F7", SDLK_F7, SDL_SCANCODE_F7, 65, 90, 100, 110},
    {"F8", SDLK_F8, SDL_SCANCODE_F8, 66, 91, 101, 111},
    {"F9", SDLK_F9, SDL_SCANCODE_F9, 67, 92, 102, 112},
    {"F10", SDLK_F10, SDL_SCANCODE_F10, 68, 93, 103, 113},
    {"F11", SDLK_F11, SDL_SCANCODE_F11, 133, 135, 137, 139},
    // The keypad with Num Lock off stands for the cursor block, but Shift turns Num Lock round
    // (the digit comes as text), and Alt is passed over; keypad 5 has a Ctrl code only.
    {"Keypad4", SDLK_KP_4, SDL_SCANCODE_KP_4, 75, 0, 115, 75},
    {"Keypad8", SDLK_KP_8, SDL_SCANCODE_KP_8, 72, 0, 141, 72},
    {"Keypad7", SDLK_KP_7, SDL_SCANCODE_KP_7, 71, 0, 119, 71},
    {"KeypadPeriod", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 83, 0, 147, 83},
    {"Keypad5", SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 0, 143, 0},
};

std::vector<int> Codes(int scan) {
  return scan == 0 ? std::vector<int>{} : std::vector<int>{0, scan};
}

class ModifiedKeyTest : public testing::TestWithParam<ModifiedCase> {};

// The BIOS looked at Alt first, then Ctrl, then Shift; either Alt key counts, since these keys
// type nothing that AltGr could be wanted for.
TEST_P(ModifiedKeyTest, GivesThePcCodeForEachModifier) {
  const ModifiedCase& c = GetParam();
  const bool keypad = c.scancode >= SDL_SCANCODE_KP_DIVIDE;
  const struct {
    const char* held;
    uint16_t mod;
    int code;
  } presses[] = {
      {"nothing", KMOD_NONE, c.plain},
      {"left Shift", KMOD_LSHIFT, c.shift},
      {"right Shift", KMOD_RSHIFT, c.shift},
      {"left Ctrl", KMOD_LCTRL, c.ctrl},
      {"right Ctrl", KMOD_RCTRL, c.ctrl},
      {"Ctrl and Shift", KMOD_LCTRL | KMOD_LSHIFT, c.ctrl},
      {"left Alt", KMOD_LALT, c.alt},
      {"Alt and Shift", KMOD_LALT | KMOD_LSHIFT, keypad ? c.shift : c.alt},
  };
  for (const auto& p : presses) {
    const KeyDownCodes k = MapKeyDown(c.key, c.scancode, p.mod);
    EXPECT_EQ(CodesOf(k), Codes(p.code)) << "with " << p.held;
    EXPECT_EQ(k.window, W::None) << "with " << p.held;
  }
  if (!keypad) {
    EXPECT_EQ(CodesOf(MapKeyDown(c.key, c.scancode, KMOD_RALT)), Codes(c.alt)) << "right Alt";
    EXPECT_EQ(CodesOf(MapKeyDown(c.key, c.scancode, KMOD_LALT | KMOD_LCTRL)), Codes(c.alt))
        << "Alt and Ctrl";
    EXPECT_EQ(CodesOf(MapKeyDown(c.key, c.scancode, KMOD_LALT | KMOD_NUM)), Codes(c.alt))
        << "Num Lock changes nothing here";
  } else {
    // Keypad digits with Num Lock on: the digit comes as text, unless Ctrl is held.
    EXPECT_EQ(CodesOf(MapKeyDown(c.key, c.scancode, KMOD_NUM)), std::vector<int>{});
    EXPECT_EQ(CodesOf(MapKeyDown(c.key, c.scancode, KMOD_NUM | KMOD_LCTRL)), Codes(c.ctrl));
    EXPECT_EQ(CodesOf(MapKeyDown(c.key, c.scancode, KMOD_NUM | KMOD_LSHIFT)), Codes(c.plain));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ModifiedKeyTest, testing::ValuesIn(kModifiedCases),
                         [](const testing::TestParamInfo<ModifiedCase>& info) {
                           return std::string(info.param.name);
                         });

// The window's own key stays the window's with any modifier.
TEST(KeyDownTest, F12SavesAScreenshotWithAnyModifier) {
  for (uint16_t mod : {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT, KMOD_RALT}) {
    const KeyDownCodes k = MapKeyDown(SDLK_F12, SDL_SCANCODE_F12, mod);
    EXPECT_EQ(k.count, 0) << mod;
    EXPECT_EQ(k.window, W::SaveScreenshot) << mod;
  }
}

struct TextCase {
  const char* name;
  const char* utf8;
  std::vector<int> codes;
};

const TextCase kTextCases[] = {
    {"Letter", "a", {97}},
    {"Capital", "H", {72}},
    {"Digit", "8", {56}},
    {"Space", " ", {32}},
    {"Tilde", "~", {126}},
    {"Several", "Zo", {90, 111}},
    {"UmlautLower", "\xC3\xBC", {129}},       // u with diaeresis
    {"UmlautUpper", "\xC3\x84", {142}},       // A with diaeresis
    {"Sharp", "\xC3\x9F", {225}},             // sharp s
    {"Pound", "\xC2\xA3", {156}},             // pound sign
    {"Box", "\xE2\x95\x90", {205}},           // double horizontal
    {"NoSuchCharacter", "\xE2\x82\xAC", {}},  // the euro sign is not in the code page
    {"MixedDropsOnlyTheStranger",
     "a\xE2\x82\xAC"
     "b",
     {97, 98}},
    {"Malformed", "\xC3", {}},
};

class TextInputTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextInputTest, GivesCodePage437) {
  EXPECT_EQ(MapTextInput(GetParam().utf8), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(Text, TextInputTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(KeyTranslatorTest, AltLetterCountsOnceThoughTextFollows) {
  KeyTranslator t;
  const KeyDownCodes k = t.KeyDown(SDLK_x, SDL_SCANCODE_X, KMOD_LALT);
  EXPECT_EQ(CodesOf(k), (std::vector<int>{0, 45}));
  EXPECT_TRUE(t.TextInput("x").empty());
  // The next character key types again.
  EXPECT_TRUE(CodesOf(t.KeyDown(SDLK_y, SDL_SCANCODE_Y, KMOD_NONE)).empty());
  EXPECT_EQ(t.TextInput("y"), (std::vector<int>{121}));
}

TEST(KeyTranslatorTest, CharacterKeysTypeOnlyThroughText) {
  KeyTranslator t;
  EXPECT_EQ(t.KeyDown(SDLK_h, SDL_SCANCODE_H, KMOD_LSHIFT).count, 0);
  EXPECT_EQ(t.TextInput("H"), (std::vector<int>{72}));
  // A repeat gives the key-down and the text again: one code per repeat.
  EXPECT_EQ(t.KeyDown(SDLK_h, SDL_SCANCODE_H, KMOD_LSHIFT).count, 0);
  EXPECT_EQ(t.TextInput("H"), (std::vector<int>{72}));
}

TEST(KeyTranslatorTest, ScreenshotKeyTypesNothing) {
  KeyTranslator t;
  EXPECT_EQ(t.KeyDown(SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE).window, W::SaveScreenshot);
  EXPECT_TRUE(t.TextInput("x").empty());
}

}  // namespace
}  // namespace zorbik
