#pragma once
#include "game.h"
#include "scores/scores.h"

namespace zorbik {

// The completion test at the top of every movement step: true when the level (or bonus round) is
// over.
bool LevelComplete(const Game& g);
void CompleteLevel(Game& g);
void LoseLife(Game& g);
void PlayAgainMenu(Game& g);
// The run's result into the score file, as leaving the play-again menu with N does: in one step
// under the score file's lock (UpdateScoreFile), the table read afresh, the result offered to it,
// the table saved, then `also` (more files to save with it). Makes no blocking call; a failure
// is in the result, in g.SaveFailure and on stderr.
SaveResult SaveRunResult(Game& g, const AlsoUnderLock& also = {});
// The red panel in its blue frame rising from the bottom of the screen, with its rumble: the
// backdrop of the level-end screen and of the play-again menu.
void PanelBackdrop(Game& g);

}  // namespace zorbik
