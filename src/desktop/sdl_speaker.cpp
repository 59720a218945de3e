#include "desktop/sdl_speaker.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/sound_probe.h"

namespace zorbik {

bool SdlSpeaker::Open(std::function<int64_t()> gameClockUs) {
  clock_ = std::move(gameClockUs);
  state_ = State::Opening;
  // Without a sound card the game runs silent and says nothing; with one, a device that will not
  // open is a fault the player should hear of.
  QuietSoundProbe quiet;
  const auto report = [&] {
    if (!SoundCardPresent()) return;
    std::fputs(quiet.Kept().c_str(), stderr);
    std::fprintf(stderr, "sound: %s\n", SDL_GetError());
  };
  // At default priority, so SDL_AUDIODRIVER in the environment still chooses.
  const std::string drivers =
      SoundDrivers(std::getenv("XDG_RUNTIME_DIR"), std::getenv("PULSE_SERVER"));
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    report();
    state_ = State::Failed;
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = SquareWaveSynth::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 480;  // 10 ms, well under the synth's latency
  want.callback = FillAudio;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    report();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state_ = State::Failed;
    return false;
  }
  state_ = State::Open;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSpeaker::OpenInBackground(std::function<int64_t()> gameClockUs) {
  if (state_ != State::Closed || opener_.joinable()) return;
  state_ = State::Opening;
  opener_ = std::thread([this, clock = std::move(gameClockUs)]() mutable {
    // The display thread that starts this one lets its own waits run late, and a new thread
    // inherits that; SDL's audio thread, made from here, must keep the kernel's usual 50 us,
    // or a device paced by sleeps falls behind the tones.
    prctl(PR_SET_TIMERSLACK, 50'000UL, 0UL, 0UL, 0UL);
    Open(std::move(clock));
    SDL_TLSCleanup();  // SDL's per-thread data (its error text) goes with the thread
  });
}

void SdlSpeaker::Close() {
  if (opener_.joinable()) opener_.join();
  state_ = State::Closed;
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::FillAudio(void* user, unsigned char* stream, int len) {
  auto* speaker = static_cast<SdlSpeaker*>(user);
  if (speaker->silent_.load()) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    return;
  }
  speaker->synth_.Fill(reinterpret_cast<int16_t*>(stream), len / 2, speaker->clock_());
}

}  // namespace zorbik
