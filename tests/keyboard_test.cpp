/*
 * Checks how a key event turns into a buffered key, how the buffer hands its keys out as a stream
 * of codes, and which tone frequencies reach the speaker. One table sends events through
 * BufferedKeyOf, a second pushes ready-made keys straight into a KeyBuffer, and the single tests
 * use Post, which joins the two steps. A character key reads as one code and a scan key as 0
 * followed by its scan code, so codes read and keys held are counted separately.
 */
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/speaker.h"

namespace zorbik {
namespace {

struct EventCase {
  const char* name;
  KeyEvent event;
  // Empty when the event yields no key, as for a letter with character -1 and no modifier.
  std::optional<BufferedKey> key;
};

constexpr BufferedKey Char(int code) {
  return {code, false};
}
// The flag makes the buffer give 0 before the code: Scan(61) is read as 0, then 61.
constexpr BufferedKey Scan(int code) {
  return {code, true};
}

// The device-neutral rules: every machine's keys come through these.
const EventCase kEventCases[] = {
    {"Enter", {KeyName::Enter, 0, -1}, Char(13)},
    {"KeypadEnter", {KeyName::KeypadEnter, kNumLock, -1}, Char(13)},
    {"EscapeIgnoresItsCharacter", {KeyName::Escape, 0, 27}, Char(27)},
    {"ShiftTab", {KeyName::Tab, kShift, -1}, Scan(15)},
    {"Up", {KeyName::Up, 0, -1}, Scan(72)},
    {"CtrlLeft", {KeyName::Left, kCtrl, -1}, Scan(115)},
    {"AltGrEndIsAltEnd", {KeyName::End, kAltGr, -1}, Scan(159)},
    {"AltBeforeCtrl", {KeyName::Home, kAlt | kCtrl, -1}, Scan(151)},
    {"ShiftF1", {KeyName::F1, kShift, -1}, Scan(84)},
    {"CtrlF10", {KeyName::F10, kCtrl, -1}, Scan(103)},
    {"AltF11", {KeyName::F11, kAlt, -1}, Scan(139)},
    {"LetterTypesItsCharacter", {KeyName::A, 0, 'a'}, Char('a')},
    {"LetterWithoutCharacterGivesNothing", {KeyName::A, 0, -1}, std::nullopt},
    {"AltLetter", {KeyName::X, kAlt, 'x'}, Scan(45)},
    {"AltGrLetterTypes", {KeyName::Q, kAltGr, '@'}, Char('@')},
    {"CtrlLetter", {KeyName::C, kCtrl, -1}, Char(3)},
    {"CtrlAltGrLetterIsNoControl", {KeyName::C, kCtrl | kAltGr, -1}, std::nullopt},
    {"AltDigitOne", {KeyName::Digit1, kAlt, '1'}, Scan(120)},
    {"AltDigitZero", {KeyName::Digit0, kAlt, '0'}, Scan(129)},
    {"KeypadWithNumLockTypes", {KeyName::Keypad8, kNumLock, '8'}, Char('8')},
    {"KeypadWithoutNumLockIsCursor", {KeyName::Keypad8, 0, -1}, Scan(72)},
    {"ShiftKeypadWithNumLockIsCursor", {KeyName::Keypad4, kNumLock | kShift, '4'}, Scan(75)},
    {"CtrlKeypadCentre", {KeyName::Keypad5, kCtrl | kNumLock, -1}, Scan(143)},
    {"KeypadCentreAloneGivesNothing", {KeyName::Keypad5, 0, -1}, std::nullopt},
    {"KeypadPeriodIsDelete", {KeyName::KeypadPeriod, 0, -1}, Scan(83)},
    {"TextAlone", {KeyName::Other, 0, 0x81}, Char(0x81)},
    {"Nothing", {}, std::nullopt},
};

class BufferedKeyTest : public testing::TestWithParam<EventCase> {};

TEST_P(BufferedKeyTest, GivesTheBiosCode) {
  EXPECT_EQ(BufferedKeyOf(GetParam().event), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Keys, BufferedKeyTest, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& info) {
                           return std::string(info.param.name);
                         });

// A script of pushes and reads against the codes the game sees.
struct BufferCase {
  const char* name;
  int pushes;             // keys pushed first, alternating character 'a'+i and scan 60+i
  // Counts codes, not keys, so a scan key needs two reads.
  int reads;              // codes read after them
  std::vector<int> read;  // those codes
  // A scan key stops counting once its zero is read: after 15 pushes, reading 'a' and 0 leaves 13,
  // with 61 still to come.
  std::size_t keysLeft;
  bool accepted16th;  // whether a key pushed after all that is taken
};

// In WrapsRound the 15 codes use up ten keys, five characters at one code and five scans at two,
// which leaves 5 of the 15.
const BufferCase kBufferCases[] = {
    {"Empty", 0, 0, {}, 0, true},
    {"CharacterThenScan", 2, 3, {'a', 0, 61}, 0, true},
    {"FullDropsTheSixteenth", 15, 0, {}, 15, false},
    {"ReadingTheZeroFreesAPlace", 15, 2, {'a', 0}, 13, true},
    {"WrapsRound", 15, 15, {'a', 0, 61, 'c', 0, 63, 'e', 0, 65, 'g', 0, 67, 'i', 0, 69}, 5, true},
};

class KeyBufferTest : public testing::TestWithParam<BufferCase> {};

TEST_P(KeyBufferTest, HoldsFifteenKeys) {
  const BufferCase& c = GetParam();
  KeyBuffer buffer;
  for (int i = 0; i < c.pushes; ++i) {
    // Even i gives a character and odd i a scan: 'a', 61, 'c', 63. A refused push ends the test,
    // so a case can ask for at most 15.
    ASSERT_TRUE(buffer.Push(i % 2 == 0 ? Char('a' + i) : Scan(60 + i))) << i;
  }
  std::vector<int> read;
  for (int i = 0; i < c.reads; ++i) {
    ASSERT_TRUE(buffer.CodeWaiting()) << i;
    read.push_back(buffer.ReadCode());
  }
  EXPECT_EQ(read, c.read);
  EXPECT_EQ(buffer.Keys(), c.keysLeft);
  // This push comes last because an accepted key would change the count checked just above.
  EXPECT_EQ(buffer.Push(Char('z')), c.accepted16th);
}

INSTANTIATE_TEST_SUITE_P(Buffer, KeyBufferTest, testing::ValuesIn(kBufferCases),
                         [](const testing::TestParamInfo<BufferCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(KeyBufferTest, ScanFollowsItsZeroBeforeAnyLaterKey) {
  KeyBuffer buffer;
  ASSERT_TRUE(buffer.Post({KeyName::Down, 0, -1}));
  EXPECT_EQ(buffer.ReadCode(), 0);
  // The 0 is out and 80 is still owed. A key posted at this point must queue behind the 80, or the
  // reader would take 'q' for the scan code.
  EXPECT_TRUE(buffer.HalfRead());
  ASSERT_TRUE(buffer.Post({KeyName::Other, 0, 'q'}));
  EXPECT_EQ(buffer.ReadCode(), 80);
  EXPECT_EQ(buffer.ReadCode(), 'q');
  EXPECT_FALSE(buffer.CodeWaiting());
}

TEST(KeyBufferTest, EventWithoutCodeTakesNoPlace) {
  KeyBuffer buffer;
  // The centre key without NumLock maps to no key, so Post reports false and the buffer stays
  // empty.
  EXPECT_FALSE(buffer.Post({KeyName::Keypad5, 0, -1}));
  EXPECT_FALSE(buffer.CodeWaiting());
  EXPECT_EQ(buffer.Keys(), 0u);
}

// 18 and 19 pin the limit from both sides.
TEST(SpeakerTest, ToneFloorIsNineteenHertz) {
  EXPECT_FALSE(ToneReachesSpeaker(0));
  EXPECT_FALSE(ToneReachesSpeaker(18));
  EXPECT_TRUE(ToneReachesSpeaker(19));
  EXPECT_TRUE(ToneReachesSpeaker(1000));
}

}  // namespace
}  // namespace zorbik
