// The PC's keyboard: one key event, whatever device made it, the codes its BIOS put in the buffer
// for it, and the 15-key buffer the game reads them from. Every machine posts the same event here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorbik {

// A key by what it is on a PC keyboard. Keys the PC gave no rule of their own are Other: only
// the character they type counts.
enum class KeyName : uint8_t {
  // clang-format off
  Other,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11,
  // The keypad: digits with Num Lock, the cursor block without.
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPeriod, KeypadEnter,
  Enter, Backspace, Tab, Escape,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  // clang-format on
};

// Modifiers held with a key, as bits.
enum KeyModifier : uint8_t {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,    // left Alt: makes the PC's Alt combinations
  kAltGr = 8,  // right Alt: types characters on most layouts; Alt only for keys that type none
  kNumLock = 16,
};

struct KeyEvent {
  KeyName key = KeyName::Other;
  uint8_t modifiers = 0;
  int character = -1;  // the code-page-437 character it typed, -1 for none
};

// One key in the buffer: a character code, or (extended) 0 followed by a scan code.
struct BufferedKey {
  int code = 0;
  bool extended = false;
  bool operator==(const BufferedKey&) const = default;
};

// What the PC's BIOS put in the buffer for a key: its combination's code where it has one, else
// the character it typed; nothing for a key that gives neither.
std::optional<BufferedKey> BufferedKeyOf(const KeyEvent& e);

// The BIOS buffer: 15 keys; it beeped at more and dropped them. A key without a character takes
// one place and is read as 0, then its scan code; it leaves the buffer when its 0 is read.
class KeyBuffer {
 public:
  static constexpr std::size_t kKeys = 15;

  // False when the event gives no code or the buffer is full.
  bool Post(const KeyEvent& e);
  bool Push(BufferedKey key);
  bool CodeWaiting() const { return pendingScan_ >= 0 || count_ > 0; }
  // The scan code of a key whose 0 was read is next.
  bool HalfRead() const { return pendingScan_ >= 0; }
  // The next code; only when CodeWaiting.
  int ReadCode();
  std::size_t Keys() const { return count_; }

 private:
  std::array<BufferedKey, kKeys> keys_{};
  std::size_t head_ = 0, count_ = 0;
  int pendingScan_ = -1;
};

}  // namespace zorbik
