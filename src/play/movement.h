#pragma once
#include "game.h"

namespace zorbik {

enum class Direction { Up, Down, Right, Left };

void ResetPlayer(Game& g);
void Steer(Game& g, Direction direction);
void MovePlayer(Game& g);
void RecordTrailStart(Game& g);
void RecordTurn(Game& g);
void FinishTrail(Game& g, int colour);

}  // namespace zorbik
