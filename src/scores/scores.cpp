#include "scores/scores.h"

namespace zorbik {

// The score file comes with the high-score table; until then the table stays as it starts.
void LoadScores(Game&) {}
void SaveScores(Game&) {}
void InsertHighScore(Game&) {}
void ResetHighScores(Game&) {}

}  // namespace zorbik
