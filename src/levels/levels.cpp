#include "levels/levels.h"

namespace zorbik {

namespace {

// The share of the field a level asks for: it ends once Coverage is above this.
int Threshold(int level) {
  switch (level) {
    case 1:
      return 65;
    case 2:
      return 60;
    case 3:
      return 55;
    default:
      return 50;
  }
}

constexpr int kBonusRoundThreshold = 60;

}  // namespace

bool LevelComplete(const Game& g) {
  if (g.BonusRound) return g.Coverage > kBonusRoundThreshold || g.BonusCountdown <= 0;
  return g.Coverage > Threshold(g.Level);
}

}  // namespace zorbik
