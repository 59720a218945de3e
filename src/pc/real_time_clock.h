// The PC's clock and calendar: the time of day and the date, from the system's local time.
#pragma once

#include <ctime>

#include "pc/machine.h"

namespace zorbik {

class RealTimeClock {
 public:
  TimeOfDay ReadTime();
  DateOfDay ReadDate() const;

 private:
  // The meanies read the clock at every step; the local time changes once a second, so it is
  // looked up again only then.
  std::time_t seconds_ = -1;
  std::tm local_{};
};

}  // namespace zorbik
