// The browser's key events as the PC's: the same codes the desktop's keys give.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include "desktop/sdl_keys.h"

namespace zorbik {
namespace {

struct WebKeyCase {
  const char* name;
  const char* code;
  const char* key;
  uint8_t modifiers;
  int count;  // codes in the buffer: 1 a character, 2 a 0 and a scan code, 0 none
  int value;
};

class WebKeys : public ::testing::TestWithParam<WebKeyCase> {};

TEST_P(WebKeys, GiveThePcsCodes) {
  const WebKeyCase& c = GetParam();
  const WebKeyDown e{c.code, c.key, c.modifiers};
  ASSERT_EQ(ActionOf(e), WebKeyAction::Key);
  const std::optional<BufferedKey> b = BufferedKeyOf(KeyEventOfWeb(e));
  if (c.count == 0) {
    EXPECT_FALSE(b.has_value());
    return;
  }
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->extended, c.count == 2);
  EXPECT_EQ(b->code, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebKeys,
    ::testing::Values(
        WebKeyCase{"Letter", "KeyA", "a", 0, 1, 'a'},
        WebKeyCase{"ShiftedLetter", "KeyA", "A", kWebShift, 1, 'A'},
        WebKeyCase{"Space", "Space", " ", 0, 1, ' '}, WebKeyCase{"Digit", "Digit7", "7", 0, 1, '7'},
        WebKeyCase{"Enter", "Enter", "Enter", 0, 1, 13},
        WebKeyCase{"Backspace", "Backspace", "Backspace", 0, 1, 8},
        WebKeyCase{"Tab", "Tab", "Tab", 0, 1, 9},
        WebKeyCase{"ShiftTab", "Tab", "Tab", kWebShift, 2, 15},
        WebKeyCase{"Escape", "Escape", "Escape", 0, 1, 27},
        WebKeyCase{"Up", "ArrowUp", "ArrowUp", 0, 2, 72},
        WebKeyCase{"Down", "ArrowDown", "ArrowDown", 0, 2, 80},
        WebKeyCase{"Left", "ArrowLeft", "ArrowLeft", 0, 2, 75},
        WebKeyCase{"Right", "ArrowRight", "ArrowRight", 0, 2, 77},
        WebKeyCase{"CtrlRight", "ArrowRight", "ArrowRight", kWebCtrl, 2, 116},
        WebKeyCase{"Home", "Home", "Home", 0, 2, 71},
        WebKeyCase{"PageDown", "PageDown", "PageDown", 0, 2, 81},
        WebKeyCase{"Delete", "Delete", "Delete", 0, 2, 83}, WebKeyCase{"F1", "F1", "F1", 0, 2, 59},
        WebKeyCase{"F10", "F10", "F10", 0, 2, 68},
        WebKeyCase{"ShiftF1", "F1", "F1", kWebShift, 2, 84},
        WebKeyCase{"F11", "F11", "F11", 0, 2, 133},
        WebKeyCase{"CtrlLetter", "KeyC", "c", kWebCtrl, 1, 3},
        WebKeyCase{"AltLetter", "KeyX", "x", kWebAlt, 2, 45},
        WebKeyCase{"AltDigit", "Digit1", "1", kWebAlt, 2, 120},
        // A layout's letter: Ctrl and the key that types "a" on an AZERTY keyboard, at Q's place.
        WebKeyCase{"CtrlLetterOfTheLayout", "KeyQ", "a", kWebCtrl, 1, 1},
        // AltGr types the layout's character; browsers may report Ctrl and Alt beside it.
        WebKeyCase{"AltGrCharacter", "KeyQ", "@", kWebAltGraph | kWebCtrl | kWebAlt, 1, '@'},
        WebKeyCase{"KeypadDigitNumLock", "Numpad8", "8", kWebNumLock, 1, '8'},
        WebKeyCase{"KeypadDigitNoNumLock", "Numpad8", "ArrowUp", 0, 2, 72},
        WebKeyCase{"KeypadEnter", "NumpadEnter", "Enter", kWebNumLock, 1, 13},
        WebKeyCase{"Umlaut", "Semicolon", "\xC3\xB6", 0, 1, 148},         // o with diaeresis
        WebKeyCase{"NotInTheCodePage", "KeyE", "\xE2\x82\xAC", 0, 0, 0},  // the euro sign
        WebKeyCase{"ADeadKey", "BracketLeft", "Dead", 0, 0, 0}),
    [](const ::testing::TestParamInfo<WebKeyCase>& info) { return info.param.name; });

TEST(WebKeyActions, ThePagesOwnKeysNeverReachTheGame) {
  EXPECT_EQ(ActionOf({"F12", "F12", 0}), WebKeyAction::SaveScreenshot);
  EXPECT_EQ(ActionOf({"Enter", "Enter", kWebAlt}), WebKeyAction::ToggleFullscreen);
  EXPECT_EQ(ActionOf({"NumpadEnter", "Enter", kWebAlt}), WebKeyAction::ToggleFullscreen);
  EXPECT_EQ(ActionOf({"Enter", "Enter", 0}), WebKeyAction::Key);
  EXPECT_EQ(ActionOf({"Pause", "Pause", 0}), WebKeyAction::Pause);
  EXPECT_EQ(ActionOf({"ShiftLeft", "Shift", kWebShift}), WebKeyAction::Ignore);
  EXPECT_EQ(ActionOf({"AltRight", "AltGraph", kWebAltGraph}), WebKeyAction::Ignore);
}

TEST(WebKeyCharacters, TheCodePageAsTheDesktopReadsIt) {
  // The desktop builds its table from the C library's conversion; the browser's is written out.
  for (char32_t c = 0; c < 0x2600; ++c) {
    ASSERT_EQ(Cp437OfUnicode(c), Cp437FromUnicode(c)) << "U+" << std::hex << uint32_t{c};
  }
}

TEST(WebKeyCharacters, OnlyOneCharacterIsOne) {
  EXPECT_EQ(SingleCharacter("a"), 'a');
  EXPECT_EQ(SingleCharacter("\xC3\xA9"), 0xE9);
  EXPECT_EQ(SingleCharacter("\xF0\x9F\x98\x80"), 0x1F600);
  EXPECT_EQ(SingleCharacter(""), -1);
  EXPECT_EQ(SingleCharacter("ab"), -1);
  EXPECT_EQ(SingleCharacter("Enter"), -1);
  EXPECT_EQ(SingleCharacter("\xC3"), -1);      // cut short
  EXPECT_EQ(SingleCharacter("\xC3\x41"), -1);  // no continuation byte
}

}  // namespace
}  // namespace zorbik
