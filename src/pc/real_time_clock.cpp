/*
 * Reads the system clock as local time, keeping the last converted second between time reads but
 * converting afresh for each date.
 */
#include "pc/real_time_clock.h"

#include <chrono>

namespace zorbik {

TimeOfDay RealTimeClock::ReadTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  if (seconds != seconds_) {
    localtime_r(&seconds, &local_);
    seconds_ = seconds;
  }
  // The remainder is the part of the second gone by: 370,000 microseconds become 37 hundredths.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1'000'000;
  return {local_.tm_hour, local_.tm_min, local_.tm_sec, static_cast<int>(micros / 10'000)};
}

DateOfDay RealTimeClock::ReadDate() const {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0; its weekday already has Sunday as 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

}  // namespace zorbik
