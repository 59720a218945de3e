// The answers a player with only a game controller gives: the pad types the cursor keys, Enter
// (Space on the title) and Esc, so these tests type just those through the real screens: the
// sign-in's characters chosen with Up and Down, the play-again menu's line picked the same way,
// and one whole road from the title into play and on to a new game.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "flow/flow.h"
#include "game_fixture.h"
#include "levels/levels.h"
#include "levels_support.h"
#include "screens/signin.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;

// Types keys: ^ v < > are the cursor keys Up, Down, Left, Right; every other character is typed
// as itself (\r Enter, \b Backspace).
void Press(HeadlessMachine& m, std::string_view keys) {
  for (const char k : keys) {
    switch (k) {
      case '^':
        m.TypeScan(kUp);
        break;
      case 'v':
        m.TypeScan(kDown);
        break;
      case '<':
        m.TypeScan(kLeft);
        break;
      case '>':
        m.TypeScan(kRight);
        break;
      default:
        m.Type({static_cast<unsigned char>(k)});
        break;
    }
  }
}

struct FormCase {
  const char* name;
  std::string keys;
  std::string playerName;
  int speed;
  bool soundOff;
  int gameType;
  std::string nameEcho;  // the name field's cells 42-52 after the form
};

TEST(PadAnswers, TheSignInsQuestionsAnsweredWithTheCursorKeys) {
  const FormCase cases[] = {
      {"the first choice of each: A, 1, Y, 1", "^\r^\r^\r^\r", "A", 1, false, 1, "A"},
      {"Up steps on, Right takes, Enter takes the last", "^^^>^\r^^>^^^\r^^\r^^^\r", "CA", 23, true,
       3, "CA"},
      {"Down steps back, round to the end", "^v\rvv\rvv\rvv\r", " ", 0, true, 3, ""},
      {"a typed key takes the character being chosen", "^^B\r^^3\r^y\r^\r", "BB", 23, false, 1,
       "BB"},
      {"Left steps back onto the character before, to choose it again", "AB<^\r7\rn\r2\r", "AC", 7,
       true, 2, "AC"},
      {"Left twice: what was chosen at the place left goes", "ABC<<^\r7\rY\r1\r", "AC", 7, false, 1,
       "AC"},
      {"Backspace drops the character being chosen", "AB^\b\r7\rY\r1\r", "AB", 7, false, 1, "AB"},
      {"Right with nothing chosen adds nothing", ">>A>\r>7\rY\r1\r", "A", 7, false, 1, "A"},
      {"an empty name stays empty, as Enter alone gives", "\r^\r^\r^\r", "", 1, false, 1, ""},
      {"a wrong answer is still refused", "\r^\rx\r^\r4\r^^\r", "", 1, false, 2, ""},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture f;
    Press(f.machine, c.keys);
    try {
      SignInScreen(f.game);
    } catch (const ScriptEnd&) {
      ADD_FAILURE() << "the form asked for more";
      continue;
    }
    EXPECT_EQ(f.game.PlayerName, c.playerName);
    EXPECT_EQ(f.game.SpeedSetting, c.speed);
    EXPECT_EQ(f.game.SoundOff, c.soundOff);
    EXPECT_EQ(f.game.GameType, c.gameType);
    std::string echo = f.console.RowText(8, 42, 52);
    echo.erase(echo.find_last_not_of(' ') + 1);
    EXPECT_EQ(echo, c.nameEcho);
    EXPECT_EQ(f.machine.PendingKeys(), 0u);
  }
}

TEST(PadAnswers, TheCharacterBeingChosenShowsInTheField) {
  GameFixture f;
  Press(f.machine, "AB^^^");
  try {
    SignInScreen(f.game);
  } catch (const ScriptEnd&) {
  }
  // A, B typed; C shown under the cursor, in the field's colours, not taken yet.
  EXPECT_EQ(f.console.RowText(8, 42, 44), "ABC");
  EXPECT_EQ(f.console.AttributeAt(44, 8), White + 16 * Blue);
  EXPECT_EQ(f.console.CursorColumn(), 44);
  EXPECT_EQ(f.console.CursorRow(), 8);
}

struct MenuCase {
  const char* name;
  std::string keys;
  char choice;
};

TEST(PadAnswers, ThePlayAgainMenusLinePickedWithUpAndDown) {
  const MenuCase cases[] = {
      {"the first Down picks Y", "v\r", 'Y'},
      {"the first Up picks Y too", "^\r", 'Y'},
      {"Down twice: S, the score screen", "vv\r", 'S'},
      {"down to R, past the end", "vvvvv\r", 'R'},
      {"up to N, past the top", "^^^^\r", 'N'},
      {"Enter with nothing picked is dropped", "\rv\r", 'Y'},
      {"a letter still chooses after a pick", "vvn", 'N'},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingGame f;
    Press(f.machine, c.keys);
    if (c.choice == 'R') Press(f.machine, "4\rn\r1\r");  // the change form
    bool left = false;
    try {
      PlayAgainMenu(f.game);
    } catch (const ProgramExit&) {
      left = true;
    } catch (const ScriptEnd&) {
      // Only the score screen waits on, in text mode.
      EXPECT_EQ(c.choice, 'S') << "the menu asked for more";
      EXPECT_FALSE(f.surface.GraphicsShown());
      EXPECT_EQ(f.game.LastKey, 'S');
      continue;
    }
    EXPECT_EQ(left, c.choice == 'N');
    EXPECT_EQ(f.game.LastKey, c.choice);
    if (c.choice == 'R') {
      EXPECT_EQ(f.game.SignInSpeed, 4) << "the change form ran";
    }
  }
}

// After a pick only the picked line's letter blinks: in the hidden half of a blink, N is shown
// and Y is not.
TEST(PadAnswers, OnlyThePickedLettersBlink) {
  PlayingGame f;
  f.game.DelayUnit = 20;  // a blink half lasts 2 s
  Press(f.machine, "v");
  // The cursor key's 0 is read at the end of the first cycle (4 s), its code at the end of the
  // second; the third cycle's hidden half follows.
  f.StopAfter(9500);
  ASSERT_FALSE(f.Run([&] { PlayAgainMenu(f.game); }));
  const Surface& s = f.surface;
  EXPECT_DOUBLE_EQ(TextShare(s, 205, 140, FontTriplex, Horizontal, 2, "N", Black), 1.0);
  EXPECT_DOUBLE_EQ(TextShare(s, 205, 160, FontTriplex, Horizontal, 2, "Y", Red), 1.0);
  EXPECT_DOUBLE_EQ(TextShare(s, 205, 180, FontTriplex, Horizontal, 2, "S", Blue), 1.0);
}

TEST(PadAnswers, TheTitleAsksThePadForSpaceAndEverythingElseForEnter) {
  TempCwd cwd;
  GameFixture f;
  EXPECT_THROW(RunProgram(f.game), ScriptEnd);  // waiting at the title for a key
  EXPECT_EQ(f.machine.AcceptKey(), ' ');
}

// The road of a player with only a pad: A on the title, the sign-in by Up and Enter, into play
// where Up cuts into the field, B for the play-again menu, Down and A for a new game.
TEST(PadAnswers, APadOnlyPlayerGoesFromTheTitleIntoPlayAndAgain) {
  for (const bool wholeRoad : {false, true}) {
    SCOPED_TRACE(wholeRoad ? "to the new game" : "into play");
    TempCwd cwd;
    GameFixture f;
    f.machine.Type({' '});               // A, on the title
    Press(f.machine, "^\r^\r^\r^\r");    // A, speed 1, sound on, game type 1
    constexpr int64_t kPlayMs = 60'000;  // the form, the stopwatch and the rising field are over
    f.machine.ScanAt(kPlayMs, kUp);
    f.machine.KeyAt(kPlayMs + 100, 27);  // B
    f.machine.ScanAt(kPlayMs + 6000, kDown);
    f.machine.KeyAt(kPlayMs + 7000, 13);  // A
    f.machine.SetTimeBudget(wholeRoad ? kPlayMs + 20'000 : kPlayMs + 30);
    EXPECT_THROW(RunProgram(f.game), ScriptEnd);
    EXPECT_EQ(f.game.PlayerName, "A");
    EXPECT_EQ(f.game.SpeedSetting, 1);
    EXPECT_EQ(f.game.GameType, 1);
    EXPECT_TRUE(f.surface.GraphicsShown());
    EXPECT_EQ(f.machine.AcceptKey(), 13);
    if (!wholeRoad) {
      EXPECT_LT(f.game.PlayerY, 327) << "Up moved the marker into the field";
      EXPECT_GT(f.game.TrailSteps, 0);
    } else {
      EXPECT_EQ(f.game.LastKey, 'Y');
      EXPECT_EQ(f.game.PlayerY, 327) << "a new game, the marker at its start";
      EXPECT_EQ(f.machine.PendingKeys(), 0u);
    }
  }
}

}  // namespace
}  // namespace zorbik
