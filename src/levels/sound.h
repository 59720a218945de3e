// Pauses and tones of the level screens, in the game's delay units.
#pragma once
#include "game.h"

namespace zorbik {

inline void Pause(Game& g, int units) {
  g.console.Wait(g.DelayMs(units));
}

inline void Tone(Game& g, int hz, int units) {
  g.console.StartTone(hz);
  Pause(g, units);
  g.console.StopTone();
}

}  // namespace zorbik
