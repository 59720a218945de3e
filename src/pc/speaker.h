// The PC's speaker: which tones reach it, and the square wave it plays, timed by the game's clock.
// Every machine that sounds plays it through this.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace zorbik {

// Frequencies this low never reached the speaker: a start of such a tone leaves it as it was.
constexpr int kLowestToneHz = 19;
constexpr bool ToneReachesSpeaker(int hz) {
  return hz >= kLowestToneHz;
}

// A square wave at the frequency of the last tone. Changes carry the game clock's time and
// sound at the matching sample a fixed latency later, so a 20 ms tone lasts 20 ms however the
// audio callbacks fall.
class SquareWaveSynth {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int64_t kLatencyUs = 20000;
  static constexpr int16_t kAmplitude = 6000;

  // hz 0 is silence. Called from the game thread.
  void SetTone(int64_t atUs, int hz);
  // Fills one device buffer requested at game time nowUs. Called from the audio thread.
  void Fill(int16_t* out, int count, int64_t nowUs);
  // A tone of hz for lengthUs from atUs, in place of the game's tone meanwhile, which sounds on
  // after it: the machine's own word, such as a screenshot that could not be saved.
  void Alert(int64_t atUs, int64_t lengthUs, int hz);

 private:
  std::mutex mutex_;
  std::deque<std::pair<int64_t, int>> changes_;
  bool started_ = false;
  double nextSampleUs_ = 0;  // game time that the next sample plays
  int hz_ = 0;
  double phase_ = 0;  // 0 to 1 through one period
  int64_t alertFromUs_ = 0, alertUntilUs_ = 0;
  int alertHz_ = 0;
};

}  // namespace zorbik
