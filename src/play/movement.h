#pragma once
#include "game.h"

namespace zorbik {

enum class Direction { Up, Down, Right, Left };

// No open trail, no corners, no samples, no hit.
void ClearTrailState(Game& g);
void ResetPlayer(Game& g);
// The step and the target lane of a direction, without the turn rules or a move.
void SetMove(Game& g, Direction direction);
void Steer(Game& g, Direction direction);
void MovePlayer(Game& g);
// The turn list counts its points from 1, as TurnCount does: point i is TurnList[i - 1]. It grows
// with every corner, so a trail may have any number of them.
void RecordTrailStart(Game& g);
void RecordTurn(Game& g);
void FinishTrail(Game& g, int colour);

}  // namespace zorbik
