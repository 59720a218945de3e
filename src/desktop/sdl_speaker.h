// The speaker: a square wave on SDL's audio device, silent when no device opens.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "pc/speaker.h"

namespace zorbik {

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
