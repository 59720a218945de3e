// A game as a recording keeps it: the state it began in, a checksum of its state in play, and
// its play again from that start, with the machine answering as it answered then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game.h"

namespace zorbik {

// How a game began: from the title's sign-in, from the play-again menu's R (the options asked
// again) or from its Y (the same options); or the title's demonstration, which a machine may keep
// as a game too.
enum class GameOpening : uint8_t {
  SignIn = 1,
  ChangedOptions = 2,
  SameOptions = 3,
  Demonstration = 4
};

// The start state's own version: a game that keeps other fields writes another number.
constexpr uint16_t kStartStateVersion = 1;

// The state a game begins in, as bytes: the game's variables, the timer chip, the text screen
// and its pages, and whether the surface shows graphics.
std::string GameStartState(const Game& g, GameOpening opening, bool coverageCleared);

struct GameStart {
  GameOpening opening = GameOpening::SignIn;
  bool coverageCleared = false;  // the game before it completed the last level
};
// Puts the game back in the state the bytes hold; nothing when they are not a start state of
// this version, or hold values the game could never have had (a fan of more than fifteen).
std::optional<GameStart> RestoreGameStart(Game& g, std::string_view bytes);

// The game's side of a recording: a game begins (its state told to the machine), a game ends
// (its result told); a step of play offers a checksum (NoteCheckpoint, in game.h).
void NoteGameBegins(Game& g, GameOpening opening, bool coverageCleared = false);
void NoteGameEnds(Game& g, bool cutShort = false);

// Plays a game restored by RestoreGameStart from its start on: the sign-in or the new game's
// set-up, then the main loop. Returns only by an exception of the machine (the recording ends).
void PlayRecordedGame(Game& g, const GameStart& start);

}  // namespace zorbik
