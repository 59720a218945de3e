#include <cctype>
#include <cstdio>

#include "flow/demo.h"
#include "flow/flow.h"
#include "levels/levels.h"
#include "play/bonus.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "scores/scores.h"
#include "screens/hud.h"
#include "screens/signin.h"
#include "screens/text_screens.h"
#include "timing/calibration.h"
#include "timing/timer.h"

namespace zorbik {

namespace {

constexpr int kSpace = 32;
constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kGraphicsErrorExit = 1;
// The exit code of a run whose last save of the score file failed.
constexpr int kSaveFailedExit = 1;

// The start values that StartGraphics gives the game.
void SetStartValues(Game& g) {
  g.PrevX = static_cast<int16_t>(g.PlayerX - 4);
  g.PrevY = g.PlayerY;
  g.GraphMode = 1;
  g.Level = 1;
  g.HighScore = 0;
  g.LevelStartScore = 0;
  g.Coverage = 0;
  g.DelayUnit = 1;
  g.MeanieCount = 1;
  ClearTrailState(g);
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
  g.MeanieColour = 0;
  g.BonusAward = 0;
  g.BonusRound = false;
  g.DemoMode = false;
  g.Calibrated = false;
}

int UpperCase(int code) {
  return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

}  // namespace

uint32_t SeedFromTime(const TimeOfDay& t) {
  // Packed as the clock reports it: hours and minutes in the high word, seconds and hundredths
  // in the low one.
  return (static_cast<uint32_t>(t.hour & 0xFF) << 24) |
         (static_cast<uint32_t>(t.minute & 0xFF) << 16) |
         (static_cast<uint32_t>(t.second & 0xFF) << 8) | static_cast<uint32_t>(t.hundredths & 0xFF);
}

bool StartGraphics(Game& g) {
  Surface& s = g.surface;
  if (s.InstallDriver() < 0) return false;
  for (Font font : {FontGothic, FontSans, FontSmall, FontTriplex}) {
    if (s.InstallFont(font) < 0) return false;
  }
  g.GraphMode = 1;
  const int16_t opened = s.OpenGraphics(kGraphicsDriver, g.GraphMode);
  s.SetView(0, 0, Surface::MaxX, Surface::MaxY, false);
  s.ClearView();
  SetStartValues(g);
  g.random.Seed(SeedFromTime(g.console.ReadTime()));
  TimerResetAndMeasure(g);
  return opened != kInvalidDriver && opened != kFontNotFound && opened != kInvalidMode;
}

std::optional<Direction> DirectionForCode(int code) {
  switch (code) {
    case 'H':
    case '8':
      return Direction::Up;
    case 'P':
    case '2':
      return Direction::Down;
    case 'M':
    case '6':
      return Direction::Right;
    case 'K':
    case '4':
      return Direction::Left;
    default:
      return std::nullopt;
  }
}

void OpenGame(Game& g) {
  PlaceMeanies(g);
  SignInScreen(g);
  if (!g.Calibrated) SpeedCalibration(g);
  g.ResultUnsaved = true;
  g.GameStartHighScore = g.HighScore;
  g.surface.EnterGraphicsMode(g.GraphMode);
  DrawPlayfield(g);
  DrawHud(g);
  ResetPlayer(g);
}

void MainLoop(Game& g) {
  for (;;) {
    if (!g.console.KeyWaiting()) {
      if (g.BonusRound) {
        StepBonusRound(g);
      } else {
        StepMeanies(g);
      }
      continue;
    }
    g.LastKey = g.console.ReadKeyCode();
    if (const auto direction = DirectionForCode(g.LastKey)) Steer(g, *direction);
    if (g.LastKey == kEsc) {
      PlayAgainMenu(g);
      ResetPlayer(g);
    }
  }
}

namespace {

int RunFromStartUp(Game& g) {
  g.surface.ResetState();
  TimerResetAndMeasure(g);
  if (!StartGraphics(g)) {
    g.surface.LeaveGraphics();
    std::fputs("Graphics error\n", stdout);
    std::fflush(stdout);
    // A game that never started is a failure: a launcher or a script must be able to tell.
    return kGraphicsErrorExit;
  }
  LoadScores(g);
  g.surface.LeaveGraphics();
  g.console.SetTextMode();

  // The title starts a game with Space, which is what a game controller's A button types here;
  // everywhere else it types Enter.
  g.machine.SetAcceptKey(kSpace);
  for (;;) {
    TitleScreen(g);
    g.LastKey = g.console.ReadKeyCode();
    if (g.LastKey == kSpace) break;
    if (g.LastKey == kEsc) {
      g.surface.LeaveGraphics();
      return 0;
    }
    g.LastKey = UpperCase(g.LastKey);
    if (g.LastKey == 'R') {
      Demonstration(g);
    } else if (g.LastKey == 'S') {
      ScoreScreen(g);
    }
  }
  g.machine.SetAcceptKey(kEnter);

  OpenGame(g);
  MainLoop(g);
  return 0;
}

}  // namespace

int RunProgram(Game& g) {
  try {
    const int code = RunFromStartUp(g);
    return code == 0 && !g.SaveFailure.empty() ? kSaveFailedExit : code;
  } catch (const ProgramExit& e) {
    // Closing the window, a stop signal or a lost display leaves as N does: a run that played
    // keeps its result. The machine raises ProgramExit from every blocking call now, and the
    // save makes none.
    if (g.ResultUnsaved) SaveRunResult(g);
    // A run that leaves with its last save failed is no success (the reason is on stderr).
    if (e.code == 0 && !g.SaveFailure.empty()) throw ProgramExit{kSaveFailedExit};
    throw;
  }
}

}  // namespace zorbik
