#pragma once
#include "game.h"

namespace zorbik {

void LoadScores(Game& g);
void SaveScores(Game& g);
void InsertHighScore(Game& g);
void ResetHighScores(Game& g);

}  // namespace zorbik
