#include "timing/calibration.h"

namespace zorbik {

// Until the machine is measured, one delay unit is one millisecond.
void SpeedCalibration(Game&) {}

}  // namespace zorbik
