// Start-up, the title menu, the opening of a game and the main loop, run from the top on the
// headless machine.
#include "flow/flow.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "headless/headless_machine.h"
#include "pc/palette.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

// The devices wired as main wires them, before anything has started.
struct Program {
  TempCwd cwd;  // the score file the start-up creates lands here
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.ShowBlankScreen(); }};
  Game game{surface, console, machine};

  Program() {
    machine.Attach(surface, console);
    machine.SetTimeOfDay({12, 30, 45, 50});
  }

  // Runs the program until it returns (its exit code) or the script ends (-1).
  int Run() {
    try {
      return RunProgram(game);
    } catch (const ScriptEnd&) {
      return -1;
    }
  }
};

TEST(Random, IsTheLinearCongruentialGenerator) {
  RandomGenerator r;
  r.Seed(0);
  EXPECT_EQ(r.Next(100), 0);  // state 1
  EXPECT_EQ(r.State(), 1u);
  EXPECT_EQ(r.Next(100), 3);   // state 134775814
  EXPECT_EQ(r.Next(100), 86);  // state 3698175007
  EXPECT_EQ(r.State(), 3698175007u);
  r.Seed(0x0C1E2D32);
  EXPECT_EQ(r.Next(640), 493);
}

TEST(Random, StaysBelowItsBound) {
  RandomGenerator r;
  r.Seed(12345);
  for (int i = 0; i < 10000; ++i) {
    const int v = r.Next(14);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 14);
  }
}

TEST(Random, SeedTakesEveryPartOfTheTimeOfDay) {
  const uint32_t base = SeedFromTime({12, 30, 45, 50});
  EXPECT_EQ(base, 0x0C1E2D32u);
  EXPECT_NE(SeedFromTime({13, 30, 45, 50}), base);
  EXPECT_NE(SeedFromTime({12, 31, 45, 50}), base);
  EXPECT_NE(SeedFromTime({12, 30, 46, 50}), base);
  EXPECT_NE(SeedFromTime({12, 30, 45, 51}), base);
}

struct CodeCase {
  int code;
  std::optional<Direction> direction;
};

TEST(MainLoopKeys, MapCodesToDirections) {
  const CodeCase cases[] = {
      {'H', Direction::Up},   {'8', Direction::Up},    {'P', Direction::Down},
      {'2', Direction::Down}, {'M', Direction::Right}, {'6', Direction::Right},
      {'K', Direction::Left}, {'4', Direction::Left},  {72, Direction::Up},
      {80, Direction::Down},  {77, Direction::Right},  {75, Direction::Left},
      {'h', std::nullopt},    {'p', std::nullopt},     {'m', std::nullopt},
      {'k', std::nullopt},    {0, std::nullopt},       {27, std::nullopt},
      {' ', std::nullopt},    {'5', std::nullopt},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(DirectionForCode(c.code), c.direction) << "code " << c.code;
  }
}

TEST(StartUp, WithoutADisplayPrintsGraphicsErrorAndShowsNoTitle) {
  Program p;
  p.surface.SetDisplayPresent(false);
  p.machine.Type({' '});
  testing::internal::CaptureStdout();
  const int code = p.Run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1) << "a game that never started is no success";
  EXPECT_EQ(out, "Graphics error\n");
  EXPECT_FALSE(p.surface.GraphicsShown());
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(p.console.RowText(row), std::string(kColumns, ' ')) << "row " << row;
  }
  EXPECT_EQ(p.machine.PendingKeys(), 1u) << "the title menu never read a key";
}

TEST(StartUp, GivesTheGameItsStartValues) {
  Program p;
  p.game.Level = 7;
  p.game.DelayUnit = 9;
  p.game.Calibrated = true;
  p.game.MeanieCount = 2;
  ASSERT_TRUE(StartGraphics(p.game));
  EXPECT_EQ(p.game.Level, 1);
  EXPECT_EQ(p.game.DelayUnit, 1);
  EXPECT_FALSE(p.game.Calibrated);
  EXPECT_EQ(p.game.MeanieCount, 1);
  EXPECT_EQ(p.game.PrevX, 316);
  EXPECT_EQ(p.game.PrevY, 327);
  EXPECT_EQ(p.game.NextSampleStep, 1);
  EXPECT_EQ(p.game.random.State(), SeedFromTime({12, 30, 45, 50}));
  EXPECT_TRUE(p.surface.GraphicsShown());
}

TEST(TitleMenu, EscEndsTheProgramInTextMode) {
  Program p;
  p.machine.Type({27});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_FALSE(p.surface.GraphicsShown());
  EXPECT_NE(p.console.RowText(22).find("S P A C E B A R"), std::string::npos);
}

TEST(TitleMenu, OtherKeysComeBackToTheMenu) {
  // s and S show the scores (closed by a letter and a blank); Enter, x and a key without a
  // character show the title again; ESC still ends the program.
  Program p;
  p.machine.Type({'s', 'a', 'S', ' ', 13, 'x'});
  p.machine.TypeScan(59);
  p.machine.Type({27});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(p.machine.PendingKeys(), 0u);
  EXPECT_FALSE(p.surface.GraphicsShown());
  // Every screen scrolls in on a tone that ends at 100 Hz: seven titles (one for each key the
  // menu read: s, S, Enter, x, 0, 59, ESC) and two score screens.
  int scrollIns = 0;
  for (const ToneRecord& t : p.machine.Tones()) scrollIns += t.hz == 100 ? 1 : 0;
  EXPECT_EQ(scrollIns, 9);
}

// A key without a character is 0 and its code; the menu takes the code as a letter after
// raising it to a capital, so Ctrl+Left (115, "s") shows the scores, and Delete (83) on the score
// screen only leaves it.
TEST(TitleMenu, CtrlLeftShowsTheScoresByItsCode) {
  Program p;
  p.machine.TypeScan(115);
  p.machine.TypeScan(83);
  p.machine.Type({27});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(p.machine.PendingKeys(), 0u);
  // Three titles (at the start, after the 0 of Ctrl+Left, after the score screen) and one
  // score screen.
  int scrollIns = 0;
  for (const ToneRecord& t : p.machine.Tones()) scrollIns += t.hz == 100 ? 1 : 0;
  EXPECT_EQ(scrollIns, 4);
}

// The answers the sign-in form asks for: name, speed, sound, game type.
constexpr std::string_view kSignIn = "BOB\r10\rY\r1\r";

TEST(OpeningAGame, SpaceShowsThePlayfieldAndTheMeaniesMove) {
  Program p;
  p.machine.Type({' '});
  p.machine.TypeText(kSignIn);
  p.machine.SetTimeBudget(10000);  // the calibration alone takes 6.4 s
  EXPECT_EQ(p.Run(), -1);
  ASSERT_TRUE(p.surface.GraphicsShown());
  EXPECT_TRUE(p.game.Calibrated);
  EXPECT_EQ(p.surface.Pixel(39, 30), Blue);
  EXPECT_EQ(p.surface.Pixel(320, 327), Yellow) << "the marker at the start point";
  EXPECT_EQ(p.game.PlayerX, 320);
  EXPECT_EQ(p.game.PlayerY, 327);
  // The meanie's fan of copies shows somewhere on the red area.
  int others = 0;
  for (int y = 30; y <= 321; ++y) {
    for (int x = 40; x <= 600; ++x) others += p.surface.Pixel(x, y) != Red ? 1 : 0;
  }
  EXPECT_GT(others, 0);
}

// At speed 0 a meanie step waits nothing; the main loop's look at the keyboard still takes its
// millisecond, so the game's clock runs and the meanies fly at a thousand steps a second.
TEST(MainLoop, AtSpeedZeroTheClockStillRuns) {
  Program p;
  p.machine.TypeText("BOB\r0\rY\r1\r");
  p.game.Calibrated = true;
  ASSERT_TRUE(StartGraphics(p.game));
  OpenGame(p.game);
  ASSERT_EQ(p.game.SpeedSetting, 0);
  const int64_t start = p.machine.NowMs();
  const int64_t calls = p.machine.CallCount();
  p.machine.SetCallBudget(calls + 30'000);
  EXPECT_THROW(MainLoop(p.game), ScriptEnd);
  // A meanie step at speed 0 makes no blocking call: each step is one look, a millisecond each
  // but the first. The loop draws between its looks, so its clock never jumps ahead.
  EXPECT_EQ(p.machine.NowMs() - start, 29'999);
}

struct MoveCase {
  const char* name;
  std::vector<int> codes;
  bool moves;
};

TEST(MainLoop, DirectionKeysMoveTheMarkerAndLowerCaseDoesNot) {
  const MoveCase cases[] = {
      {"H", {'H'}, true},  {"8", {'8'}, true},     {"cursor up", {0, 72}, true},
      {"M", {'M'}, true},  {"6", {'6'}, true},     {"cursor right", {0, 77}, true},
      {"h", {'h'}, false}, {"m", {'m'}, false},    {"p", {'p'}, false},
      {"k", {'k'}, false}, {"Enter", {13}, false}, {"F1", {0, 59}, false},
  };
  for (const MoveCase& c : cases) {
    Program p;
    p.machine.TypeText(kSignIn);
    p.game.Calibrated = true;
    ASSERT_TRUE(StartGraphics(p.game));
    OpenGame(p.game);
    for (int code : c.codes) p.machine.Type({code});
    // A few steps, too few for a meanie to reach the fresh trail.
    p.machine.SetTimeBudget(p.machine.NowMs() + 300);
    EXPECT_THROW(MainLoop(p.game), ScriptEnd) << c.name;
    const bool moved = p.game.PlayerX != 320 || p.game.PlayerY != 327;
    EXPECT_EQ(moved, c.moves) << c.name;
  }
}

}  // namespace
}  // namespace zorbik
