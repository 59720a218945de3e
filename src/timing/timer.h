// The precision interval timer: channel 0 of the timer chip and the system tick count combined
// into intervals measured to the microsecond, less the timer's own start-stop overhead.
#pragma once
#include <cstdint>
#include <iosfwd>

#include "game.h"

namespace zorbik {

// The next TimerStop measures the overhead; no overhead is subtracted until then.
void TimerReset(Game& g);
void TimerStart(Game& g);
// Ends the interval and sets the timer's Seconds, Milliseconds and Microseconds.
void TimerStop(Game& g);
// The last result, microseconds first.
void TimerRead(const Game& g, uint16_t& microseconds, uint16_t& milliseconds, uint16_t& seconds);
// Keeps the last result and starts again; the next TimerStop gives the sum of both intervals.
void TimerResume(Game& g);
// Three lines: "Seconds: ", "Milli-seconds: ", "Micro-seconds: ", each value in decimal, CR LF.
void TimerReport(const Game& g, std::ostream& out);
void TimerReport(const Game& g);  // to standard output

// Resets the precision timer and measures its own start-stop overhead.
void TimerResetAndMeasure(Game& g);

}  // namespace zorbik
