// The speaker: a square wave on SDL's audio device, silent when no device opens.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace zorbik {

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
  // after it. Called from the display thread.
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

class SdlSpeaker {
 public:
  SdlSpeaker() = default;
  ~SdlSpeaker() { Close(); }
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Opens the audio device; gameClockUs tells the audio thread the game's time. False, and
  // silence, when there is none.
  bool Open(std::function<int64_t()> gameClockUs);
  // The same on a thread of its own: finding the sound card can take tens of milliseconds, which
  // the first picture need not wait for. Tones meanwhile sound once the device is open.
  void OpenInBackground(std::function<int64_t()> gameClockUs);
  void Close();
  bool IsOpen() const { return state_ == State::Open; }
  // Silent through a pause; the synth's timeline stands still with the game's clock and takes
  // the tone up where it left it.
  void SetSilent(bool silent) { silent_ = silent; }

  // The short tone that tells of a failure (a screenshot not saved), at game time atUs.
  void Alert(int64_t atUs) {
    const State s = state_;
    if (s == State::Open || s == State::Opening) synth_.Alert(atUs, kAlertUs, kAlertHz);
  }
  static constexpr int64_t kAlertUs = 150'000;
  static constexpr int kAlertHz = 220;

  // hz 0 is silence. From the game thread.
  void SetTone(int64_t atUs, int hz) {
    const State s = state_;
    if (s == State::Open || s == State::Opening) synth_.SetTone(atUs, hz);
  }

 private:
  enum class State { Closed, Opening, Open, Failed };
  static void FillAudio(void* user, unsigned char* stream, int len);

  std::atomic<State> state_{State::Closed};
  uint32_t device_ = 0;
  std::thread opener_;
  std::function<int64_t()> clock_;
  std::atomic<bool> silent_{false};
  SquareWaveSynth synth_;
};

}  // namespace zorbik
