#include "timing/timer.h"

namespace zorbik {

// The precision timer comes with the speed calibration.
void TimerResetAndMeasure(Game&) {}

}  // namespace zorbik
