// The demonstration: the real game machinery driven by a fixed script, with boxes that explain
// what the viewer sees. The viewer only presses a key to close each box.
#include "flow/demo.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "flow/recorded_game.h"
#include "levels/levels.h"
#include "pc/palette.h"
#include "play/bonus.h"
#include "play/collision.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"
#include "timing/calibration.h"

namespace zorbik {

namespace {

constexpr char kPrompt[] = "        Press any key";
constexpr int kZapSceneRounds = 40;

struct BoxLine {
  int y;
  const char* text;
};

// A Blue box with its lines in Yellow; the text of every line starts at the same x.
void OpenBox(Game& g, int x1, int y1, int x2, int y2, int textX,
             std::initializer_list<BoxLine> lines) {
  MessageBox(g, x1, y1, x2, y2, Blue);
  for (const BoxLine& line : lines) ShadowText(g, textX, line.y, Yellow, FontBitmap, 1, line.text);
}

// A box that waits for any key and then gives back the picture it covered.
void ShowBox(Game& g, int x1, int y1, int x2, int y2, int textX,
             std::initializer_list<BoxLine> lines, int promptX, int promptY,
             const char* prompt = kPrompt) {
  OpenBox(g, x1, y1, x2, y2, textX, lines);
  CloseMessageBox(g, prompt, promptX, promptY, x1, y1);
}

// The script steers without the keyboard: one step of the movement loop per call, and no
// reversal or corner rules. Every call keeps the clock going, also once the marker has stopped.
void ScriptedMove(Game& g, Direction direction, int steps) {
  for (int i = 0; i < steps; ++i) {
    SetMove(g, direction);
    MovePlayer(g);
  }
}

void SetMeanie(Meanie& m, int16_t speed) {
  m.X1 = 100, m.Y1 = 150, m.X2 = 300, m.Y2 = 60;
  m.DX1 = m.DX2 = m.DY1 = m.DY2 = speed;
}

void StepMeaniesTimes(Game& g, int times) {
  for (int i = 0; i < times; ++i) StepMeanies(g);
}

// The meanies start over with nothing on the surface to remember.
void ResetMeanies(Game& g) {
  g.MeanieCount = 1;
  PlaceMeanies(g);
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
  g.MeanieColour = 0;
}

void IntroduceMeanie(Game& g) {
  Meanie& meanie = g.Meanies[0];
  SetMeanie(meanie, 4);
  StepMeaniesTimes(g, 15);
  // The box opens where the meanie is.
  const int cx = (meanie.X1 + meanie.X2) / 2;
  const int cy = (meanie.Y1 + meanie.Y2) / 2;
  ShowBox(g, cx, cy, cx + 250, cy + 80, cx + 10,
          {{cy + 10, "This is a meanie.  It flies"},
           {cy + 20, "around looking for the line"},
           {cy + 30, "you are cutting."}},
          cx + 10, cy + 50);
}

void IntroduceTwoMeanies(Game& g) {
  PlaceMeanies(g);
  g.MeanieCount = 2;
  StepMeaniesTimes(g, 19);
  OpenBox(g, 200, 130, 450, 190, 210,
          {{140, "Later on, or in game type 3,"},
           {150, "two meanies come after you"},
           {160, "at the same time."}});
  // The picture under this box is not wanted back: a fresh field comes next.
  ShadowText(g, 210, 180, Yellow, FontBitmap, 1, kPrompt);
  g.LastKey = g.console.ReadKeyCode();
  std::vector<uint8_t>().swap(g.SavedBox);
}

void FreshField(Game& g) {
  ResetMeanies(g);
  DrawPlayfield(g);
  DrawHud(g);
  ResetPlayer(g);
  SetMeanie(g.Meanies[0], 2);
}

// Cuts on to the right until the meanie finds the trail, or for a fixed time if it never does.
void ZapScene(Game& g) {
  for (int round = 1; round <= kZapSceneRounds; ++round) {
    if (round < kZapSceneRounds) CheckTrailHits(g);
    if (g.DemoHit) return;
    ScriptedMove(g, Direction::Right, 1);
  }
}

// What the demonstration must not leave to the game that follows it.
struct KeptState {
  int16_t Lives, Level;
  double Score, HighScore, LevelStartScore, Coverage;
  std::string LivesText, LevelText, ScoreText, HighScoreText, CoverageText;
};

KeptState Keep(const Game& g) {
  return {g.Lives,     g.Level,     g.Score,     g.HighScore,     g.LevelStartScore, g.Coverage,
          g.LivesText, g.LevelText, g.ScoreText, g.HighScoreText, g.CoverageText};
}

void PutBack(Game& g, const KeptState& k) {
  g.Lives = k.Lives;
  g.Level = k.Level;
  g.Score = k.Score;
  g.HighScore = k.HighScore;
  g.LevelStartScore = k.LevelStartScore;
  g.Coverage = k.Coverage;
  g.LivesText = k.LivesText;
  g.LevelText = k.LevelText;
  g.ScoreText = k.ScoreText;
  g.HighScoreText = k.HighScoreText;
  g.CoverageText = k.CoverageText;
}

}  // namespace

void Demonstration(Game& g) {
  // The demonstration's zap, capture and bonus round are for show: the game that follows starts
  // from the values it would have had without them. Only the speed measured here is kept.
  const KeptState kept = Keep(g);
  // A machine that records may keep the demonstration's road as a game of its own.
  NoteGameBegins(g, GameOpening::Demonstration);

  g.surface.EnterGraphicsMode(g.GraphMode);
  SpeedCalibration(g);
  const int16_t measuredDelayUnit = g.DelayUnit;
  // The HUD of the demonstration shows these texts; the values behind them stay as they are.
  g.SpeedSetting = 10;
  g.SpeedText = "1";
  g.PlayerName = "DEMO";
  g.LivesText = "6";
  g.LevelText = "1";
  g.HighScoreText = "3000";
  g.DelayUnit = 1;
  DrawPlayfield(g);
  DrawHud(g);
  ResetPlayer(g);
  g.DemoMode = true;
  g.SoundOff = false;
  g.DemoHit = false;

  ShowBox(g, 150, 200, 400, 310, 160,
          {{210, "You will asked for the speed"},
           {220, "setting when the game starts,"},
           {230, "you should set this as you"},
           {240, "gain experience.  The CPU can"},
           {250, "affect how fast the game runs."},
           {260, "Theres a check to compensate"},
           {270, "for CPU speed but it needs"},
           {280, "some help."}},
          160, 300);
  ShowBox(g, 70, 90, 320, 140, 80,
          {{100, "Pressing ESC at any time will"}, {110, "stop game play."}}, 80, 130,
          "       Press any key");
  ShowBox(g, 200, 130, 450, 240, 210,
          {{140, "     Game Type Options "},
           {160, "     1 Single Zub Game"},
           {170, "   2 Advancing Difficulty"},
           {180, "     3 Double Zub Game"}},
          210, 230, "         Press Any Key");

  IntroduceMeanie(g);
  IntroduceTwoMeanies(g);
  FreshField(g);

  ScriptedMove(g, Direction::Up, 40);
  RecordTurn(g);
  ScriptedMove(g, Direction::Right, 40);
  ShowBox(g, 50, 200, 300, 270, 55,
          {{210, "Move using the cursor keys or"},
           {220, "you may use the keypad, if you"},
           {230, "reverse direction while on"},
           {240, "the red area, you get zapped."}},
          55, 260);

  // A hit found here sets Zapped: the first step of the next cut loses the life.
  ZapScene(g);
  ScriptedMove(g, Direction::Up, 50);
  RecordTurn(g);
  ScriptedMove(g, Direction::Right, 75);
  ShowBox(g, 330, 170, 580, 240, 340,
          {{180, "Once you reach another border"},
           {190, "you fill that shape and are"},
           {200, "safe again until you get back"},
           {210, "out there."}},
          340, 230);

  ScriptedMove(g, Direction::Up, 60);
  ShowBox(g, 300, 50, 550, 120, 310,
          {{60, "The meanies cannot hurt you"},
           {70, "unless you are on the red"},
           {80, "area.  You are free to move"},
           {90, "around everywhere else."}},
          310, 110);

  ScriptedMove(g, Direction::Left, 70);
  ScriptedMove(g, Direction::Down, 80);
  ShowBox(g, 200, 130, 450, 220, 210,
          {{140, "The object of the game is to"},
           {150, "cover the screen to get rid of"},
           {160, "the red area. If you get 50%"},
           {170, "or so of the screen covered,"},
           {180, "you will receive a bonus and"},
           {190, "move on to the next level."}},
          210, 210);

  ScriptedMove(g, Direction::Up, 50);
  ScriptedMove(g, Direction::Left, 74);
  ShowBox(g, 200, 130, 450, 210, 210,
          {{140, "Obviously, you must complete"},
           {150, "these tasks before losing all"},
           {160, "of your lives. You will gain"},
           {170, "additional lives as you get"},
           {180, "through each level."}},
          210, 200);

  // The bonus round: in the demonstration the level end only prepares the field.
  SetUpBonusRound(g);
  g.BonusRound = true;
  CompleteLevel(g);
  ScriptedMove(g, Direction::Up, 40);
  ShowBox(g, 350, 130, 600, 220, 360,
          {{140, "This is the bonus round. You"},
           {150, "are in a race against time."},
           {160, "Getting zapped here doesnt"},
           {170, "cost you a life."}},
          360, 210);

  NoteGameEnds(g);
  g.BonusRound = false;
  g.DemoMode = false;
  ResetMeanies(g);
  g.surface.LeaveGraphics();
  g.console.SetTextMode();

  PutBack(g, kept);
  g.DelayUnit = measuredDelayUnit;
}

}  // namespace zorbik
