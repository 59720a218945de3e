#pragma once
#include "game.h"

namespace zorbik {

// The completion test at the top of every movement step: true when the level (or bonus round) is
// over.
bool LevelComplete(const Game& g);
void CompleteLevel(Game& g);
void LoseLife(Game& g);
void PlayAgainMenu(Game& g);
// The red panel in its blue frame rising from the bottom of the screen, with its rumble: the
// backdrop of the level-end screen and of the play-again menu.
void PanelBackdrop(Game& g);

}  // namespace zorbik
