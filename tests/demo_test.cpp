// The demonstration, run from the title menu's state on the headless machine: its boxes, the keys
// that close them, the zap scene, its HUD, and what it leaves to the game that follows.
#include "flow/demo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "game_fixture.h"
#include "headless/headless_machine.h"
#include "pc/palette.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {
namespace {

// What the game looked like at one pause or key read.
struct Moment {
  int64_t atMs = 0;
  int waitMs = 0;
  int16_t playerX = 0, playerY = 0, lives = 0, hitX = 0, hitY = 0, delayUnit = 0;
  bool demoHit = false;
  int lastKey = 0;

  bool operator==(const Moment&) const = default;
};

// A key read: the moment, the picture then, and the size of the saved area under the open box.
struct Read {
  Moment moment;
  std::vector<uint8_t> pixels;
  int savedWidth = 0, savedHeight = 0;
};

// The headless machine, noting the game's state at every pause and every key read.
class RecordingMachine : public HeadlessMachine {
 public:
  const Game* game = nullptr;
  std::vector<Moment> waits;
  std::vector<Read> reads;
  // Called at each key read with its index, before the key is taken.
  std::function<void(std::size_t)> onRead;
  // The timer chip's clock runs this many times slower than the waits.
  int64_t clockDivisor = 1;

  void Wait(int ms) override {
    if (game != nullptr) waits.push_back(Now(ms));
    HeadlessMachine::Wait(ms);
  }
  int ReadKeyCode() override {
    if (game != nullptr) {
      Read read{Now(0), {}, 0, 0};
      read.pixels.assign(game->surface.Pixels().begin(), game->surface.Pixels().end());
      if (game->SavedBox.size() >= 4) {
        read.savedWidth = game->SavedBox[0] | game->SavedBox[1] << 8;
        read.savedHeight = game->SavedBox[2] | game->SavedBox[3] << 8;
      }
      reads.push_back(std::move(read));
      if (onRead) onRead(reads.size() - 1);
    }
    return HeadlessMachine::ReadKeyCode();
  }
  int64_t MonotonicMicros() override { return HeadlessMachine::MonotonicMicros() / clockDivisor; }

 private:
  Moment Now(int ms) const {
    const Game& g = *game;
    return {NowMs(), ms,     g.PlayerX,   g.PlayerY, g.Lives,
            g.HitX,  g.HitY, g.DelayUnit, g.DemoHit, g.LastKey};
  }
};

struct Text {
  int x, y;
  std::string text;
};

// A box as the viewer sees it: its corners and its lines, the prompt last.
struct Box {
  int x1, y1, x2, y2;
  std::vector<Text> texts;
};

const std::string kPrompt = "        Press any key";

// Every box of the script in its order, but the one that explains a zap.
std::vector<Box> ScriptBoxes() {
  return {
      {150,
       200,
       400,
       310,
       {{160, 210, "You will asked for the speed"},
        {160, 220, "setting when the game starts,"},
        {160, 230, "you should set this as you"},
        {160, 240, "gain experience.  The CPU can"},
        {160, 250, "affect how fast the game runs."},
        {160, 260, "Theres a check to compensate"},
        {160, 270, "for CPU speed but it needs"},
        {160, 280, "some help."},
        {160, 300, kPrompt}}},
      {70,
       90,
       320,
       140,
       {{80, 100, "Pressing ESC at any time will"},
        {80, 110, "stop game play."},
        {80, 130, "       Press any key"}}},
      {200,
       130,
       450,
       240,
       {{210, 140, "     Game Type Options "},
        {210, 160, "     1 Single Zub Game"},
        {210, 170, "   2 Advancing Difficulty"},
        {210, 180, "     3 Double Zub Game"},
        {210, 230, "         Press Any Key"}}},
      // Where the meanie stands after its 15 moves.
      {260,
       165,
       510,
       245,
       {{270, 175, "This is a meanie.  It flies"},
        {270, 185, "around looking for the line"},
        {270, 195, "you are cutting."},
        {270, 215, kPrompt}}},
      {200,
       130,
       450,
       190,
       {{210, 140, "Later on, or in game type 3,"},
        {210, 150, "two meanies come after you"},
        {210, 160, "at the same time."},
        {210, 180, kPrompt}}},
      {50,
       200,
       300,
       270,
       {{55, 210, "Move using the cursor keys or"},
        {55, 220, "you may use the keypad, if you"},
        {55, 230, "reverse direction while on"},
        {55, 240, "the red area, you get zapped."},
        {55, 260, kPrompt}}},
      {330,
       170,
       580,
       240,
       {{340, 180, "Once you reach another border"},
        {340, 190, "you fill that shape and are"},
        {340, 200, "safe again until you get back"},
        {340, 210, "out there."},
        {340, 230, kPrompt}}},
      {300,
       50,
       550,
       120,
       {{310, 60, "The meanies cannot hurt you"},
        {310, 70, "unless you are on the red"},
        {310, 80, "area.  You are free to move"},
        {310, 90, "around everywhere else."},
        {310, 110, kPrompt}}},
      {200,
       130,
       450,
       220,
       {{210, 140, "The object of the game is to"},
        {210, 150, "cover the screen to get rid of"},
        {210, 160, "the red area. If you get 50%"},
        {210, 170, "or so of the screen covered,"},
        {210, 180, "you will receive a bonus and"},
        {210, 190, "move on to the next level."},
        {210, 210, kPrompt}}},
      {200,
       130,
       450,
       210,
       {{210, 140, "Obviously, you must complete"},
        {210, 150, "these tasks before losing all"},
        {210, 160, "of your lives. You will gain"},
        {210, 170, "additional lives as you get"},
        {210, 180, "through each level."},
        {210, 200, kPrompt}}},
      {350,
       130,
       600,
       220,
       {{360, 140, "This is the bonus round. You"},
        {360, 150, "are in a race against time."},
        {360, 160, "Getting zapped here doesnt"},
        {360, 170, "cost you a life."},
        {360, 210, kPrompt}}},
  };
}

constexpr std::size_t kMovingBox = 5;  // the box after the first cut; the zap scene follows it

// The box of the life lost in the zap scene, around the hit.
Box ZapBox(int hitX, int hitY) {
  return {hitX - 100,
          hitY - 40,
          hitX + 110,
          hitY + 20,
          {{hitX - 90, hitY - 30, "The meanies just got you."},
           {hitX - 90, hitY - 20, "You lost a life."},
           {hitX - 90, hitY, "       Press Any Key"}}};
}

// The boxes of a run whose zap scene ends in a hit at (hitX, hitY).
std::vector<Box> BoxesWithZap(int hitX, int hitY) {
  std::vector<Box> boxes = ScriptBoxes();
  boxes.insert(boxes.begin() + kMovingBox + 1, ZapBox(hitX, hitY));
  return boxes;
}

// The box seen at a key read: the saved area takes in the shadow, the box itself is Blue with
// its lines in shadowed Yellow, and the shadow is Black.
::testing::AssertionResult Shows(const Read& read, const Box& box) {
  const int savedWidth = box.x2 + 10 - box.x1 + 1, savedHeight = box.y2 + 5 - box.y1 + 1;
  if (read.savedWidth != savedWidth || read.savedHeight != savedHeight) {
    return ::testing::AssertionFailure()
           << "saved area " << read.savedWidth << "x" << read.savedHeight << ", want " << savedWidth
           << "x" << savedHeight;
  }
  Surface expected;
  expected.OpenGraphics(kGraphicsDriver, 1);
  expected.SetFill(Solid, Blue);
  expected.FillBar(box.x1, box.y1, box.x2, box.y2);
  expected.SetFont(FontBitmap, Horizontal, 1);
  for (const Text& t : box.texts) {
    expected.SetColour(Black);
    expected.DrawText(t.x + 2, t.y + 1, t.text);
    expected.SetColour(Yellow);
    expected.DrawText(t.x, t.y, t.text);
  }
  auto at = [&](int x, int y) {
    return read.pixels[static_cast<std::size_t>(y) * kSurfaceWidth + x];
  };
  for (int y = box.y1; y <= box.y2; ++y) {
    for (int x = box.x1; x <= box.x2; ++x) {
      if (at(x, y) != expected.Pixel(x, y)) {
        return ::testing::AssertionFailure()
               << "box (" << box.x1 << "," << box.y1 << ") differs at (" << x << "," << y << ")";
      }
    }
  }
  for (int y = box.y1 + 5; y <= box.y2 + 5; ++y) {
    for (int x = box.x1 + 10; x <= box.x2 + 10; ++x) {
      if ((x > box.x2 || y > box.y2) && at(x, y) != Black) {
        return ::testing::AssertionFailure() << "no shadow at (" << x << "," << y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The devices wired as main wires them, brought to the title menu's state.
struct DemoHarness {
  RecordingMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};

  DemoHarness() {
    surface.SetDisplayPresent(machine.DisplayPresent());
    machine.Attach(surface, console);
    machine.SetTimeOfDay({12, 30, 45, 50});
    EXPECT_TRUE(StartGraphics(game));
    surface.LeaveGraphics();
    console.SetTextMode();
    machine.game = &game;
  }
  DemoHarness(const DemoHarness&) = delete;
  DemoHarness& operator=(const DemoHarness&) = delete;

  void RunDemo() { ASSERT_NO_THROW(Demonstration(game)); }

  // The pauses of one meanie move (10 ms in the demonstration) between two key reads.
  int MeanieMovesBetween(std::size_t fromRead, std::size_t toRead) const {
    int moves = 0;
    for (const Moment& w : machine.waits) {
      if (w.atMs >= machine.reads[fromRead].moment.atMs &&
          w.atMs < machine.reads[toRead].moment.atMs && w.waitMs == 10) {
        ++moves;
      }
    }
    return moves;
  }

  // While the box after the first cut is open, the trail forgets its samples and takes no more:
  // nothing can be found on it. `first` is the index of the run's first key read.
  void NoHitInTheZapScene(std::size_t first) {
    machine.onRead = [this, first](std::size_t i) {
      if (i == first + kMovingBox) {
        game.SampleCount = 0;
        game.NextSampleStep = 10000;
      }
    };
  }
};

struct DemoRun : ::testing::Test, DemoHarness {};

// The run every test starts from: the zap scene ends in a hit at its first check.
std::vector<Box> StandardBoxes(const std::vector<Read>& reads) {
  const Moment& zap = reads.at(kMovingBox + 1).moment;
  return BoxesWithZap(zap.hitX, zap.hitY);
}

TEST_F(DemoRun, EveryBoxShowsItsLinesAtItsCornersAndWaitsForAKey) {
  for (int i = 0; i < 12; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_EQ(machine.reads.size(), 12u);
  const std::vector<Box> boxes = StandardBoxes(machine.reads);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(Shows(machine.reads[i], boxes[i])) << "box " << i + 1;
  }
  EXPECT_EQ(machine.PendingKeys(), 0u);
  EXPECT_FALSE(surface.GraphicsShown()) << "back in text mode";
  EXPECT_FALSE(game.DemoMode);
  EXPECT_FALSE(game.BonusRound);
  EXPECT_EQ(game.MeanieCount, 1);
  EXPECT_EQ(game.Meanies[0].HistoryCount, 0);
  EXPECT_EQ(game.Meanies[1].HistoryCount, 0);
  EXPECT_TRUE(game.SavedBox.empty());
}

// The keys pressed, and whether each box came at the same moment and place as with spaces.
struct KeyRun {
  std::vector<Moment> reads;
  int lastKey;
};

KeyRun RunWith(const std::function<void(RecordingMachine&)>& keys) {
  DemoHarness run;
  keys(run.machine);
  run.RunDemo();
  KeyRun result{{}, run.game.LastKey};
  for (const Read& r : run.machine.reads) result.reads.push_back(r.moment);
  return result;
}

std::vector<Moment> WithoutKeys(std::vector<Moment> moments) {
  for (Moment& m : moments) m.lastKey = 0;
  return moments;
}

TEST(DemoKeys, AnyKeyClosesABoxIsKeptInLastKeyAndDoesNothingElse) {
  const KeyRun spaces = RunWith([](RecordingMachine& m) {
    for (int i = 0; i < 12; ++i) m.Type({' '});
  });
  const int keys[12] = {27, 'x', 13, 'R', 27, '8', 'N', 'H', 8, 27, 'q', 'M'};
  const KeyRun mixed = RunWith([&](RecordingMachine& m) {
    for (int key : keys) m.Type({key});
  });
  ASSERT_EQ(mixed.reads.size(), 12u);
  for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(mixed.reads[i].lastKey, keys[i - 1]);
  EXPECT_EQ(mixed.lastKey, 'M');
  EXPECT_EQ(WithoutKeys(mixed.reads), WithoutKeys(spaces.reads));
}

TEST(DemoKeys, AKeyWithoutACharacterClosesTwoBoxes) {
  const KeyRun spaces = RunWith([](RecordingMachine& m) {
    for (int i = 0; i < 12; ++i) m.Type({' '});
  });
  const KeyRun f1 = RunWith([](RecordingMachine& m) {
    m.TypeScan(59);
    for (int i = 0; i < 10; ++i) m.Type({' '});
  });
  ASSERT_EQ(f1.reads.size(), 12u);
  EXPECT_EQ(f1.reads[1].lastKey, 0) << "the first box closed on the key's 0";
  EXPECT_EQ(f1.reads[2].lastKey, 59) << "the second on its scan code";
  EXPECT_EQ(WithoutKeys(f1.reads), WithoutKeys(spaces.reads));
}

TEST(DemoKeys, AKeyPressedWhileTheScriptMovesClosesTheNextBoxAtOnce) {
  const KeyRun spaces = RunWith([](RecordingMachine& m) {
    for (int i = 0; i < 12; ++i) m.Type({' '});
  });
  // Each key lands as its box opens, but the one for the box after the first cut lands halfway
  // through the cut.
  const KeyRun early = RunWith([&](RecordingMachine& m) {
    for (std::size_t i = 0; i < spaces.reads.size(); ++i) {
      int64_t at = spaces.reads[i].atMs;
      if (i == kMovingBox) at = (spaces.reads[i - 1].atMs + at) / 2;
      m.KeyAt(at, ' ');
    }
  });
  EXPECT_EQ(early.reads, spaces.reads);
}

TEST_F(DemoRun, TheZapSceneEndsAtTheHit) {
  for (int i = 0; i < 12; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_EQ(machine.reads.size(), 12u);
  const Moment& moving = machine.reads[kMovingBox].moment;
  const Moment& zap = machine.reads[kMovingBox + 1].moment;
  EXPECT_EQ(moving.playerX, 480);
  EXPECT_EQ(moving.playerY, 207);
  // The meanie's fan already lies over the trail: the first check finds it, the scene makes no
  // move, and the next cut's first step loses the life.
  EXPECT_TRUE(zap.demoHit);
  EXPECT_EQ(zap.playerX, 480);
  EXPECT_EQ(MeanieMovesBetween(kMovingBox, kMovingBox + 1), 1);
  EXPECT_EQ(zap.lives, 6) << "the box comes before the life is taken";
  const Moment& capture = machine.reads[kMovingBox + 2].moment;
  EXPECT_EQ(capture.lives, 5);
  EXPECT_EQ(capture.playerX, 616) << "the second cut started from the start point";
  EXPECT_EQ(capture.playerY, 180);
}

TEST_F(DemoRun, WithoutAHitTheZapSceneMakesAllFortySteps) {
  NoHitInTheZapScene(0);
  for (int i = 0; i < 11; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_EQ(machine.reads.size(), 11u);
  const std::vector<Box> boxes = ScriptBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(Shows(machine.reads[i], boxes[i])) << "box " << i + 1;
  }
  // 40 steps of the scene, then 50 up and 75 right.
  EXPECT_EQ(MeanieMovesBetween(kMovingBox, kMovingBox + 1), 40 + 125);
  for (const Moment& w : machine.waits) ASSERT_EQ(w.lives, 6);
  EXPECT_FALSE(game.DemoHit);
}

TEST_F(DemoRun, ASecondDemonstrationBehavesLikeTheFirst) {
  for (int i = 0; i < 12; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_EQ(machine.reads.size(), 12u);
  ASSERT_TRUE(game.DemoHit) << "the first ended its zap scene on a hit";
  ASSERT_TRUE(game.Calibrated);
  const std::size_t first = machine.reads.size(), firstWaits = machine.waits.size();

  // The second finds no hit: its zap scene must wait for one all the same, all forty steps.
  NoHitInTheZapScene(first);
  for (int i = 0; i < 11; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_EQ(machine.reads.size(), first + 11);
  const std::vector<Box> boxes = ScriptBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(Shows(machine.reads[first + i], boxes[i])) << "box " << i + 1;
  }
  EXPECT_EQ(MeanieMovesBetween(first + kMovingBox, first + kMovingBox + 1), 40 + 125);
  // The speed calibration ran again, although the first had set Calibrated.
  int calibrationWaits = 0;
  for (std::size_t i = firstWaits; i < machine.waits.size(); ++i) {
    if (machine.waits[i].atMs < machine.reads[first].moment.atMs) {
      calibrationWaits += machine.waits[i].waitMs == 100 ? 1 : 0;
    }
  }
  EXPECT_EQ(calibrationWaits, 64);
}

TEST_F(DemoRun, TheHudShowsTheDemonstrationsTextsWhateverTheGamesValues) {
  game.Lives = 3, game.Level = 5, game.HighScore = 4560;
  game.LivesText = "3", game.LevelText = "5", game.HighScoreText = "4560";
  game.PlayerName = "ALICE", game.SpeedText = "7";
  for (int i = 0; i < 12; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_FALSE(machine.reads.empty());

  GameFixture reference;
  reference.game.PlayerName = "DEMO";
  reference.game.SpeedText = "1";
  reference.game.LivesText = "6";
  reference.game.LevelText = "1";
  reference.game.HighScoreText = "3000";
  DrawPlayfield(reference.game);
  DrawHud(reference.game);
  const Read& first = machine.reads[0];
  // The frame strips above and below the red area; the marker stands higher, at y 326 to 328.
  for (int y = 0; y < kSurfaceHeight; ++y) {
    if (y >= 30 && y < 330) continue;
    for (int x = 0; x < kSurfaceWidth; ++x) {
      ASSERT_EQ(first.pixels[static_cast<std::size_t>(y) * kSurfaceWidth + x],
                reference.surface.Pixel(x, y))
          << "HUD at " << x << "," << y;
    }
  }
}

TEST_F(DemoRun, LeavesTheGameAsItFoundItButTheSpeedItMeasured) {
  // A machine whose timer runs at half speed: the calibration measures about 3.2 s.
  machine.clockDivisor = 2;
  game.Lives = 3, game.Level = 5;
  game.Score = 1230, game.HighScore = 4560, game.LevelStartScore = 1000, game.Coverage = 23;
  game.LivesText = "3", game.LevelText = "5", game.ScoreText = "1230";
  game.HighScoreText = "4560", game.CoverageText = "23";
  game.DelayUnit = 4;
  game.Calibrated = false;
  for (int i = 0; i < 12; ++i) machine.Type({' '});
  RunDemo();
  ASSERT_EQ(machine.reads.size(), 12u);
  for (const Read& r : machine.reads) {
    ASSERT_EQ(r.moment.delayUnit, 1) << "the demonstration runs on a delay unit of 1";
  }
  EXPECT_EQ(game.DelayUnit, 2);
  EXPECT_TRUE(game.Calibrated);
  EXPECT_EQ(game.Lives, 3);
  EXPECT_EQ(game.Level, 5);
  EXPECT_EQ(game.Score, 1230);
  EXPECT_EQ(game.HighScore, 4560);
  EXPECT_EQ(game.LevelStartScore, 1000);
  EXPECT_EQ(game.Coverage, 23);
  EXPECT_EQ(game.LivesText, "3");
  EXPECT_EQ(game.LevelText, "5");
  EXPECT_EQ(game.ScoreText, "1230");
  EXPECT_EQ(game.HighScoreText, "4560");
  EXPECT_EQ(game.CoverageText, "23");
}

}  // namespace
}  // namespace zorbik
