// The menu that ends a game, and the rising panel it and the level-end screen stand on.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "levels/levels.h"
#include "levels/sound.h"
#include "pc/palette.h"
#include "play/playfield.h"
#include "scores/scores.h"
#include "screens/hud.h"
#include "screens/signin.h"
#include "screens/text_screens.h"

namespace zorbik {

namespace {

struct Choice {
  char key;
  const char* line;
  int colour;
  int y;
};

// The menu's choices, top to bottom.
constexpr Choice kChoices[] = {
    {'N', "N leave me alone !", Black, 140},
    {'Y', "Y bring em on for more !", Green, 160},
    {'S', "S look at high scores !", Blue, 180},
    {'R', "R reset game options !", Yellow, 200},
};

constexpr int kChoiceX = 205;
constexpr int kStartLives = 6;

int UpperCase(int code) {
  return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

bool IsChoice(int code) {
  for (const Choice& c : kChoices) {
    if (code == c.key) return true;
  }
  return false;
}

void DrawMenu(Game& g) {
  PanelBackdrop(g);
  const int nameLength = static_cast<int>(g.PlayerName.size());
  ShadowText(g, 310 - 3 * nameLength, 82, Yellow, FontTriplex, 2, g.PlayerName,
             kPlayerNameCapacity);
  ShadowText(g, 190, 110, Green, FontTriplex, 2, "Would you like to play again?");
  for (const Choice& c : kChoices) ShadowText(g, kChoiceX, c.y, c.colour, FontTriplex, 2, c.line);
}

// The first letters blink until one of them is pressed; any other key is dropped. Up and Down
// pick a line instead, for a player with a game controller: from then on only its letter blinks,
// the first press picks "Y", and Enter takes the line picked.
int WaitForChoice(Game& g) {
  constexpr int kEnter = 13, kUpScan = 72, kDownScan = 80;
  constexpr int kPlayAgain = 1;  // the line the first Up or Down picks
  constexpr int kLast = static_cast<int>(std::size(kChoices)) - 1;
  Surface& s = g.surface;
  std::optional<int> picked;
  bool scanNext = false;  // the code read last was the 0 of a key without a character
  auto blinks = [&](int i) { return !picked || *picked == i; };
  for (;;) {
    s.SetColour(Red);
    for (int i = 0; i <= kLast; ++i) {
      if (!blinks(i)) continue;
      const char letter[] = {kChoices[i].key, '\0'};
      s.DrawText(kChoiceX, kChoices[i].y, letter);
      s.DrawText(kChoiceX + 2, kChoices[i].y + 1, letter);
    }
    Pause(g, 100);
    for (const Choice& c : kChoices) {
      const char letter[] = {c.key, '\0'};
      ShadowText(g, kChoiceX, c.y, c.colour, FontTriplex, 2, letter);
    }
    Pause(g, 100);
    if (g.console.KeyWaiting()) {
      const int code = g.console.ReadKeyCode();
      g.LastKey = UpperCase(code);
      const bool scan = scanNext;
      scanNext = code == 0;
      if (scan && (code == kUpScan || code == kDownScan)) {
        const int by = code == kUpScan ? -1 : 1;
        picked = picked ? std::clamp(*picked + by, 0, kLast) : kPlayAgain;
        continue;
      }
      if (code == kEnter && picked) {
        g.LastKey = static_cast<unsigned char>(kChoices[*picked].key);
        return g.LastKey;
      }
      if (IsChoice(g.LastKey)) return g.LastKey;
    }
  }
}

// The run's result goes into the table read afresh from the file, so it is entered only once
// however often the scores are looked at.
void EnterResult(Game& g) {
  g.surface.LeaveGraphics();
  LoadScores(g);
  InsertHighScore(g);
}

// The player learns on the menu that the result is not kept; a key closes the box.
void ShowSaveFailure(Game& g, const std::string& reason) {
  // Below the panel, where it hides none of the menu.
  constexpr int kLeft = 120, kTop = 264, kRight = 530, kBottom = 324;
  MessageBox(g, kLeft, kTop, kRight, kBottom, Red);
  ShadowText(g, kLeft + 10, kTop + 10, Yellow, FontBitmap, 1, kSaveFailedText);
  // The box holds 49 of the small letters on a line.
  ShadowText(g, kLeft + 10, kTop + 22, Yellow, FontBitmap, 1,
             std::string_view(reason).substr(0, 49));
  CloseMessageBox(g, "Press Any Key", kLeft + 153, kTop + 44, kLeft, kTop);
}

// A new game with the options in force: level 1, at least six lives, the speed as signed in.
void SetUpNewGame(Game& g) {
  // The game that ends here is the run's best so far when it raised HighScore: its level goes
  // with that score into the table, whatever a later game reaches.
  if (g.HighScore > g.GameStartHighScore) g.BestGameLevel = g.Level;
  g.GameStartHighScore = g.HighScore;
  g.surface.EnterGraphicsMode(g.GraphMode);
  if (g.Lives < kStartLives) {
    g.Lives = kStartLives;
    g.LivesText = std::to_string(kStartLives);
  }
  g.LevelStartScore = 0;
  g.Level = 1;
  g.LevelText = std::to_string(g.Level);
  g.SpeedSetting = g.SignInSpeed;
  g.BonusRound = false;
  g.MeanieCount = g.GameType == 3 ? 2 : 1;
  for (Meanie& m : g.Meanies) m.HistoryCount = 0;
  DrawPlayfield(g);
  DrawHud(g);
}

}  // namespace

void PanelBackdrop(Game& g) {
  Surface& s = g.surface;
  for (int n = 30; n >= 0; --n) {
    s.SetView(0, 300 - 10 * (30 - n), Surface::MaxX, Surface::MaxY, false);
    // The rumble sounds whatever the sound setting; its last five frames are too low to hear.
    g.console.StartTone(4 * n);
    s.SetFill(Solid, Blue);
    s.FillBar(0, 0, 650, 80);
    s.FillBar(0, 0, 110, 350);
    s.FillBar(570, 0, 650, 350);
    s.SetFill(Solid, Black);
    s.FillBar(555, 90, 570, 250);
    s.SetFill(Solid, Blue);
    s.FillBar(0, 250, 650, 350);
    s.FillBar(0, 240, 120, 250);
    s.SetFill(Solid, Black);
    s.FillBar(120, 240, 570, 250);
    s.SetFill(Solid, Red);
    s.FillBar(110, 80, 555, 240);
    // Each frame is shown as it is drawn; its tone lasts as long as the frame.
    g.machine.WaitRetrace();
    g.console.StopTone();
  }
}

SaveResult SaveRunResult(Game& g, const AlsoUnderLock& also) {
  // Tried once: a failed save has been reported, and leaving must not try it again.
  g.ResultUnsaved = false;
  return UpdateScoreFile(g, InsertHighScore, also);
}

void PlayAgainMenu(Game& g) {
  g.surface.SetDrawMode(Copy);
  if (!g.SoundOff) {
    for (int run = 0; run < 4; ++run) {
      for (int hz = 380; hz >= 80; hz -= 60) Tone(g, hz, 40);
    }
  }
  for (;;) {
    DrawMenu(g);
    const int choice = WaitForChoice(g);
    if (choice == 'N') {
      // Saved while the menu still shows, so that a failure can be told on it.
      const SaveResult saved = SaveRunResult(g);
      if (!saved.saved) ShowSaveFailure(g, saved.reason);
      g.surface.LeaveGraphics();
      g.console.ClearScreen();
      // A run whose result was lost is no success: RunProgram makes the exit code say so.
      throw ProgramExit{0};
    }
    if (choice == 'S') EnterResult(g);
    if (choice != 'S') break;
    g.console.SetBackground(Blue);
    g.console.ClearScreen();
    ScoreScreen(g);
    g.surface.EnterGraphicsMode(g.GraphMode);
  }
  // LastKey holds "R" here, which asks the form for its change mode.
  if (g.LastKey == 'R') SignInScreen(g);
  SetUpNewGame(g);
}

}  // namespace zorbik
