// The whole program on the headless machine, from start-up to the play-again menu's N, played by a
// small scripted player: the title, the demonstration, the score screen, the sign-in, two levels
// won by captures, the bonus round between them and the next level, a lost life, ESC and N.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "game.h"
#include "headless/headless_machine.h"
#include "levels/levels.h"
#include "pc/console.h"
#include "pc/palette.h"
#include "pc/surface.h"
#include "scores/scores.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

// What the player saw and did on the way, for the checks at the end.
struct Road {
  bool titleShown = false;
  int demoBoxes = 0;
  int stopwatchWaits = 0;  // the calibration's 100 ms waits with the stopwatch on the screen
  bool scoresShown = false;
  int capturesSeen = 0;
  int levelsEnded = 0;
  bool bonusRoundPlayed = false;
  double bonusCoverage = 0;  // the round's Coverage when last seen
  int16_t lowestCountdown = 1000;
  int16_t livesBeforeLoss = -1, livesAfterLoss = -1;
  bool playAgainMenuShown = false;
};

// The player: keys for the menus and the sign-in as the game asks for them, then cuts from frame
// to frame until each level (and the bonus round) ends, then a reversal on the red area, ESC and
// N. It answers only when the game looks at the keyboard.
class PlayerMachine : public HeadlessMachine {
 public:
  const Game* game = nullptr;
  Road road;

  bool KeyWaiting() override {
    Decide();
    return HeadlessMachine::KeyWaiting();
  }
  int ReadKeyCode() override {
    if (PendingKeys() == 0) Answer();
    return HeadlessMachine::ReadKeyCode();
  }
  void Wait(int ms) override {
    lastWaitMs_ = ms;
    // The stopwatch: a blue screen with the white dial, during the calibration's fixed waits.
    if (ms == 100 && game->surface.GraphicsShown() && game->surface.Pixel(5, 5) == Blue &&
        game->surface.Pixel(300, 150) == White) {
      ++road.stopwatchWaits;
    }
    HeadlessMachine::Wait(ms);
  }

 private:
  enum class Stage { Menus, Play, Lose, Quit };

  // A blocking read: the next menu key, or any key for a box of the demonstration.
  void Answer() {
    const Game& g = *game;
    if (g.DemoMode) {
      ++road.demoBoxes;
      Type({' '});
      return;
    }
    if (stage_ == Stage::Menus && next_ < menuKeys_.size()) {
      const int key = menuKeys_[next_++];
      if (next_ == 1 && !g.surface.GraphicsShown()) {
        road.titleShown = game->console.RowText(22).find("S P A C E B A R") != std::string::npos;
      }
      if (key == 'x') road.scoresShown = RowsHold("NoName");
      Type({key});
      if (next_ == menuKeys_.size()) stage_ = Stage::Play;
      return;
    }
    if (stage_ == Stage::Quit) Type({'N'});
  }

  bool RowsHold(const std::string& text) const {
    for (int row = 1; row <= kRows; ++row) {
      if (game->console.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  void Press(int key) { Type({key}); }

  // A look at the keyboard during play: the moves of the road.
  void Decide() {
    if (PendingKeys() != 0 || stage_ == Stage::Menus) return;
    const Game& g = *game;
    if (!g.surface.GraphicsShown()) return;
    if (stage_ == Stage::Quit) {
      // The play-again menu looks for its choice after its blink.
      if (lastWaitMs_ == 100 * g.DelayUnit) {
        lastWaitMs_ = 0;
        road.playAgainMenuShown = true;
        Press('N');
      }
      return;
    }
    // A "Press any key" wait of a level end looks right after its 100-unit pause; a key there
    // is harmless anywhere else.
    if (lastWaitMs_ == 100 * g.DelayUnit) {
      lastWaitMs_ = 0;
      Press(' ');
      return;
    }
    if (g.BonusRound) {
      road.bonusRoundPlayed = true;
      road.bonusCoverage = g.Coverage;
      road.lowestCountdown = std::min(road.lowestCountdown, g.BonusCountdown);
    }
    const int part = g.Level * 2 + (g.BonusRound ? 1 : 0);
    if (part != part_) {
      if (part_ != 0) ++road.levelsEnded;
      part_ = part;
      cut_ = 0;
    }
    if (g.Coverage > coverage_) ++road.capturesSeen;
    coverage_ = g.Coverage;

    if (stage_ == Stage::Play && g.Level == 3 && !g.BonusRound) {
      stage_ = Stage::Lose;
      road.livesBeforeLoss = g.Lives;
    }
    if (stage_ == Stage::Lose) {
      LoseALife();
      return;
    }
    Cut();
  }

  // Cuts from frame to frame: the first at x 260 fills the left side, the second at x 440 the
  // right; more follow if the level is not over yet. Each cut climbs as a staircase, three steps
  // on and one aside, right and left in turn: a corner and the four steps after it carry no
  // samples, so after its first step the trail offers the meanies (and the bonus lines) nothing.
  void Cut() {
    const Game& g = *game;
    static constexpr int kCuts[] = {260, 440, 360, 320, 400};
    const bool onBottom = g.PlayerY >= 327, onTop = g.PlayerY == 21;
    if (cutting_) {
      if (g.StepX == 0 && g.StepY == 0) {
        cutting_ = false;  // zapped, and back at the start point: the same cut again
      } else if ((onTop && upward_) || (g.PlayerY == 333 && !upward_)) {
        cutting_ = false;  // arrived on the far frame
        ++cut_;
      } else {
        Climb();
        return;
      }
    }
    if (!onBottom && !onTop) return;
    const int x = kCuts[cut_ % std::size(kCuts)];
    if (g.PlayerX == x) {
      cutting_ = true;
      upward_ = onBottom;
      aside_ = 0;
      onward_ = 2;  // the first corner as soon as it counts: at the second trail step
      Press(upward_ ? '8' : '2');
      return;
    }
    const int stepX = x > g.PlayerX ? 4 : -4;
    if (g.StepX != stepX) Press(stepX > 0 ? 'M' : 'K');
  }

  void Climb() {
    const Game& g = *game;
    if (g.StepX != 0) {
      Press(upward_ ? '8' : '2');  // one step aside is enough
      return;
    }
    if (g.TrailSteps >= 2 && ++onward_ >= 3) {
      onward_ = 0;
      Press(aside_++ % 2 == 0 ? 'M' : 'K');
    }
  }

  // Up five steps into the red area, then back down: a reversal on Red zaps the player.
  void LoseALife() {
    const Game& g = *game;
    if (g.Lives < road.livesBeforeLoss) {
      road.livesAfterLoss = g.Lives;
      stage_ = Stage::Quit;
      Press(27);
      return;
    }
    if (g.PlayerX == 320 && g.PlayerY == 327 && g.StepY == 0) {
      Press('8');
    } else if (g.StepY == -3 && g.PlayerY <= 312) {
      Press('2');
    }
  }

  Stage stage_ = Stage::Menus;
  // R for the demonstration, S for the scores and a key to leave them, Space, the sign-in.
  const std::string menuKeys_ = std::string("RSx ") + "ROAD\r10\rY\r1\r";
  std::size_t next_ = 0;
  int lastWaitMs_ = 0;
  int part_ = 0;
  int cut_ = 0;
  bool cutting_ = false, upward_ = true;
  int aside_ = 0, onward_ = 0;
  double coverage_ = 0;
};

// The devices wired as main wires them, with the player in place of the desktop.
struct Program {
  PlayerMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};

  Program() {
    surface.SetDisplayPresent(machine.DisplayPresent());
    machine.Attach(surface, console);
    machine.SetTimeOfDay({14, 5, 20, 0});
    machine.SetTimeBudget(20 * 60 * 1000);
    machine.game = &game;
  }

  int Run() {
    try {
      return RunProgram(game);
    } catch (const ProgramExit& exit) {
      return exit.code;
    } catch (const ScriptEnd&) {
      return -1;
    }
  }
};

// Whether the tone log holds the level-end fanfare: four rising runs of 180 to 360 Hz.
bool HasFanfare(const std::vector<ToneRecord>& tones) {
  const int run[] = {180, 240, 300, 360};
  for (std::size_t i = 0; i + 16 <= tones.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < 16 && all; ++k) all = tones[i + k].hz == run[k % 4];
    if (all) return true;
  }
  return false;
}

TEST(Program, TheWholeRoadFromTitleToScoreFile) {
  TempCwd cwd;
  Program p;
  const int code = p.Run();
  const Road& road = p.machine.road;
  EXPECT_EQ(code, 0) << "N ends the program";

  EXPECT_TRUE(road.titleShown);
  EXPECT_EQ(road.demoBoxes, 12) << "every box of the demonstration was closed, the zap's too";
  // The stopwatch came with the demonstration; the game after it keeps that measurement.
  EXPECT_EQ(road.stopwatchWaits, 64);
  EXPECT_TRUE(road.scoresShown);
  EXPECT_EQ(p.game.PlayerName, "ROAD");
  EXPECT_GE(road.capturesSeen, 6) << "two at least in each level and in the bonus round";
  EXPECT_TRUE(road.bonusRoundPlayed);
  EXPECT_LT(road.lowestCountdown, 1000);
  EXPECT_GT(road.lowestCountdown, 0) << "the round ended on its coverage";
  EXPECT_EQ(road.levelsEnded, 3) << "level 1, level 2 and the bonus round";
  EXPECT_EQ(p.game.Level, 3);
  EXPECT_EQ(p.game.BonusAward, road.bonusCoverage * 50) << "the award pays the round's coverage";
  EXPECT_TRUE(HasFanfare(p.machine.Tones()));
  EXPECT_EQ(road.livesAfterLoss, road.livesBeforeLoss - 1);
  EXPECT_TRUE(road.playAgainMenuShown);
  EXPECT_EQ(p.machine.PendingKeys(), 0u);

  // The result went into the score file, at the top of a fresh table.
  std::ifstream file(kScoreFile);
  ASSERT_TRUE(file.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), 21u);
  Program reader;
  LoadScores(reader.game);
  EXPECT_EQ(reader.game.HighScoreTable[0].Name, "ROAD");
  EXPECT_EQ(reader.game.HighScoreTable[0].Score, p.game.HighScore);
  EXPECT_EQ(reader.game.HighScoreTable[0].Level, 3);
  EXPECT_GT(p.game.HighScore, 2000) << "two level bonuses at least";
  EXPECT_EQ(reader.game.HighScoreTable[1].Name, "NoName");
}

}  // namespace
}  // namespace zorbik
