// The speed calibration: the stopwatch picture, two sweeps of its hand on fixed waits, and the
// delay unit that scales every pause of the game from the time they really took.
#pragma once
#include <cstdint>

#include "game.h"

namespace zorbik {

// Draws, measures, sets DelayUnit and Calibrated; leaves the stopwatch picture in graphics mode.
void SpeedCalibration(Game& g);

// The stopwatch picture alone, as the calibration shows it before the hand starts.
void DrawStopwatch(Game& g);

// The delay unit for a measured time of the 64 waits: 7.5 seconds over it, halves away from zero.
int16_t DelayUnitFor(uint16_t seconds, uint16_t milliseconds);

}  // namespace zorbik
