// Keys typed at once, from the moment Space leaves the title, land in the key buffer while the
// sign-in form draws itself, and the name reads them all once the form asks: nothing on the way
// reads, flushes or counts them twice. The buffer's limit is fifteen keys, a key without a
// character counting once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/flow.h"
#include "game_fixture.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

constexpr int64_t kSpaceMs = 2000;  // the title has long scrolled in by then
constexpr int64_t kKeyGapMs = 20;

struct Typed {
  int code;
  int scan;  // -1 for a key with a character
};

std::vector<Typed> Letters(std::string_view text) {
  std::vector<Typed> keys;
  for (const char c : text) keys.push_back({static_cast<unsigned char>(c), -1});
  return keys;
}

struct Case {
  const char* name;
  std::vector<Typed> keys;  // typed 20 ms apart from Space on
  std::string expectedName;
};

TEST(SignInKeys, KeysTypedRightAfterSpaceAllReachTheName) {
  const Case cases[] = {
      {"a name and Enter", Letters("Maximilian\r"), "Maximilian"},
      {"fourteen keys and Enter: the buffer holds all fifteen", Letters("ABCDEFGHIJKLMN\r"),
       "ABCDEFGHIJKLMN"},
      // The sixteenth key and all after it find the buffer full; the answers typed later end it.
      {"more than fifteen", Letters("ABCDEFGHIJKLMNOPQR\r"), "ABCDEFGHIJKLMNO"},
      // A cursor key takes one place (0 and its scan code), which the name leaves out.
      {"a cursor key among them",
       [] {
         std::vector<Typed> keys = Letters("ABCDEFG");
         keys.push_back({0, 75});
         for (const Typed& k : Letters("HIJKLMNOP")) keys.push_back(k);
         return keys;
       }(),
       "ABCDEFGHIJKLMN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempCwd cwd;
    GameFixture f;
    f.machine.KeyAt(kSpaceMs, ' ');
    int64_t at = kSpaceMs;
    for (const Typed& k : c.keys) {
      at += kKeyGapMs;
      if (k.scan >= 0) {
        f.machine.ScanAt(at, k.scan);
      } else {
        f.machine.KeyAt(at, k.code);
      }
    }
    // Typed once the form asks: Enter for a name still open, then the other answers.
    const int64_t later = 30'000;
    int64_t next = later;
    for (const char key : std::string_view("\r9\rY\r1\r")) f.machine.KeyAt(next += 500, key);
    f.machine.SetTimeBudget(next + 100);
    try {
      RunProgram(f.game);
    } catch (const ScriptEnd&) {
    }
    EXPECT_EQ(f.game.PlayerName, c.expectedName);
    EXPECT_EQ(f.console.RowText(8, 42, 41 + static_cast<int>(c.expectedName.size())),
              c.expectedName)
        << "the echo";
    EXPECT_EQ(f.game.SpeedSetting, 9) << "the later answers went to the right questions";
    EXPECT_EQ(f.game.GameType, 1);
  }
}

}  // namespace
}  // namespace zorbik
