#include "pc/speaker.h"

#include <cmath>

namespace zorbik {

void SquareWaveSynth::SetTone(int64_t atUs, int hz) {
  std::lock_guard lock(mutex_);
  changes_.emplace_back(atUs, hz);
}

void SquareWaveSynth::Alert(int64_t atUs, int64_t lengthUs, int hz) {
  std::lock_guard lock(mutex_);
  alertFromUs_ = atUs;
  alertUntilUs_ = atUs + lengthUs;
  alertHz_ = hz;
}

void SquareWaveSynth::Fill(int16_t* out, int count, int64_t nowUs) {
  constexpr double kSampleUs = 1e6 / kSampleRate;
  // Device clocks run a little fast or slow and callbacks jitter; a tenth of the error per
  // buffer keeps the timeline within a few ms of the game clock without passing the jitter on.
  constexpr double kResyncUs = 25000;
  constexpr double kSlew = 0.1;
  std::lock_guard lock(mutex_);
  // The buffer asked for now plays the game time one latency ago, so every change in it is
  // already known. Follow the game clock gently and jump only when far off.
  const double target = static_cast<double>(nowUs - kLatencyUs);
  if (!started_ || std::abs(nextSampleUs_ - target) > kResyncUs) {
    nextSampleUs_ = target;
    started_ = true;
  } else {
    nextSampleUs_ += (target - nextSampleUs_) * kSlew;
  }
  for (int i = 0; i < count; ++i) {
    const double t = nextSampleUs_ + i * kSampleUs;
    while (!changes_.empty() && static_cast<double>(changes_.front().first) <= t) {
      hz_ = changes_.front().second;
      changes_.pop_front();
    }
    const bool alert =
        t >= static_cast<double>(alertFromUs_) && t < static_cast<double>(alertUntilUs_);
    const int hz = alert ? alertHz_ : hz_;
    if (hz <= 0) {
      out[i] = 0;
      continue;
    }
    out[i] = phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase_ += static_cast<double>(hz) / kSampleRate;
    phase_ -= std::floor(phase_);
  }
  nextSampleUs_ += count * kSampleUs;
}

}  // namespace zorbik
