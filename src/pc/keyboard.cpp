#include "pc/keyboard.h"

namespace zorbik {
namespace {

BufferedKey Character(int code) {
  return {code, false};
}

BufferedKey Scan(int scanCode) {
  return {scanCode, true};
}

// PC scan codes of the letters A to Z.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

int LetterOf(KeyName key) {
  if (key >= KeyName::A && key <= KeyName::Z) {
    return static_cast<int>(key) - static_cast<int>(KeyName::A);
  }
  return -1;
}

int DigitOf(KeyName key) {
  if (key >= KeyName::Digit0 && key <= KeyName::Digit9) {
    return static_cast<int>(key) - static_cast<int>(KeyName::Digit0);
  }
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

const NamedKey* NamedKeyOf(KeyName key) {
  // F1 to F10.
  static constexpr NamedKey kFunctionKeys[10] = {
      {59, 84, 94, 104},  {60, 85, 95, 105}, {61, 86, 96, 106},  {62, 87, 97, 107},
      {63, 88, 98, 108},  {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
      {67, 92, 102, 112}, {68, 93, 103, 113}};
  switch (key) {
    case KeyName::Up:
      return &kUp;
    case KeyName::Down:
      return &kDown;
    case KeyName::Left:
      return &kLeft;
    case KeyName::Right:
      return &kRight;
    case KeyName::Home:
      return &kHome;
    case KeyName::End:
      return &kEnd;
    case KeyName::PageUp:
      return &kPageUp;
    case KeyName::PageDown:
      return &kPageDown;
    case KeyName::Insert:
      return &kInsert;
    case KeyName::Delete:
      return &kDelete;
    case KeyName::F11:
      return &kF11;
    default:
      if (key >= KeyName::F1 && key <= KeyName::F10) {
        return &kFunctionKeys[static_cast<int>(key) - static_cast<int>(KeyName::F1)];
      }
      return nullptr;
  }
}

// The keypad's keys as the cursor block they double for with Num Lock off.
const NamedKey* KeypadKeyOf(KeyName key) {
  switch (key) {
    case KeyName::Keypad7:
      return &kHome;
    case KeyName::Keypad8:
      return &kUp;
    case KeyName::Keypad9:
      return &kPageUp;
    case KeyName::Keypad4:
      return &kLeft;
    case KeyName::Keypad5:
      return &kKeypadCentre;
    case KeyName::Keypad6:
      return &kRight;
    case KeyName::Keypad1:
      return &kEnd;
    case KeyName::Keypad2:
      return &kDown;
    case KeyName::Keypad3:
      return &kPageDown;
    case KeyName::Keypad0:
      return &kInsert;
    case KeyName::KeypadPeriod:
      return &kDelete;
    default:
      return nullptr;
  }
}

// The BIOS looked at Alt first, then Ctrl, then Shift.
int CodeWith(const NamedKey& k, bool alt, bool ctrl, bool shift) {
  return alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
}

std::optional<BufferedKey> ScanOrNothing(int code) {
  if (code == 0) return std::nullopt;
  return Scan(code);
}

std::optional<BufferedKey> TypedCharacter(const KeyEvent& e) {
  if (e.character < 0) return std::nullopt;
  return Character(e.character);
}

}  // namespace

std::optional<BufferedKey> BufferedKeyOf(const KeyEvent& e) {
  const bool alt = (e.modifiers & kAlt) != 0;
  const bool altGr = (e.modifiers & kAltGr) != 0;
  const bool ctrl = (e.modifiers & kCtrl) != 0;
  const bool shift = (e.modifiers & kShift) != 0;
  const bool numLock = (e.modifiers & kNumLock) != 0;

  // Keypad digits type their characters when Num Lock is on; Shift turns them back into cursor
  // keys, as it did on the PC, and Ctrl gives their cursor block's Ctrl codes whatever Num Lock
  // says. (With Alt the PC took keypad digits as a character's number; we compose none, and Alt
  // there is passed over.)
  if (const NamedKey* keypad = KeypadKeyOf(e.key)) {
    if (ctrl && !alt) return ScanOrNothing(keypad->ctrl);
    if (numLock != shift) return TypedCharacter(e);
    return ScanOrNothing(keypad->plain);
  }

  switch (e.key) {
    case KeyName::Enter:
    case KeyName::KeypadEnter:
      return Character(13);
    case KeyName::Backspace:
      return Character(8);
    case KeyName::Tab:
      return shift ? Scan(15) : Character(9);
    case KeyName::Escape:
      return Character(27);
    default:
      break;
  }
  // These keys type nothing, so either Alt is Alt for them.
  if (const NamedKey* named = NamedKeyOf(e.key)) {
    return ScanOrNothing(CodeWith(*named, alt || altGr, ctrl, shift));
  }

  if (alt) {
    if (const int letter = LetterOf(e.key); letter >= 0) return Scan(kLetterScan[letter]);
    // Alt with the digit row: 120 for 1 up to 129 for 0.
    if (const int digit = DigitOf(e.key); digit >= 0) return Scan(digit == 0 ? 129 : 119 + digit);
  }
  if (ctrl && !altGr) {
    if (const int letter = LetterOf(e.key); letter >= 0) return Character(letter + 1);
  }
  return TypedCharacter(e);
}

bool KeyBuffer::Post(const KeyEvent& e) {
  const std::optional<BufferedKey> key = BufferedKeyOf(e);
  return key && Push(*key);
}

bool KeyBuffer::Push(BufferedKey key) {
  if (count_ >= kKeys) return false;
  keys_[(head_ + count_) % kKeys] = key;
  ++count_;
  return true;
}

int KeyBuffer::ReadCode() {
  if (pendingScan_ >= 0) {
    const int scan = pendingScan_;
    pendingScan_ = -1;
    return scan;
  }
  if (count_ == 0) return 0;
  const BufferedKey key = keys_[head_];
  head_ = (head_ + 1) % kKeys;
  --count_;
  if (!key.extended) return key.code;
  pendingScan_ = key.code;
  return 0;
}

}  // namespace zorbik
