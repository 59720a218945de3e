// Start-up, the title menu, the opening of a game and the main loop.
#pragma once
#include <optional>

#include "game.h"
#include "play/movement.h"

namespace zorbik {

// Runs the program from start-up on; returns the exit code (ProgramExit may also end it).
int RunProgram(Game& g);
// Opens the graphics surface and sets the games start values; false on "Graphics error".
bool StartGraphics(Game& g);
void OpenGame(Game& g);
void MainLoop(Game& g);
// The direction a main-loop key code asks for; nothing for a code that moves nothing.
std::optional<Direction> DirectionForCode(int code);

}  // namespace zorbik
