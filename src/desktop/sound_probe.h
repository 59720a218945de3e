// Opening the speaker's device probes the sound system, and alsa-lib writes every failed probe
// to stderr: eight lines on a machine without a sound card, where the game simply runs silent.
// While a QuietSoundProbe lives, those lines are kept instead of written.
#pragma once

#include <string>

namespace zorbik {

class QuietSoundProbe {
 public:
  QuietSoundProbe();
  ~QuietSoundProbe();  // alsa-lib writes to stderr again
  QuietSoundProbe(const QuietSoundProbe&) = delete;
  QuietSoundProbe& operator=(const QuietSoundProbe&) = delete;

  // The lines alsa-lib would have written, each ending in a line feed.
  std::string Kept() const;
};

// Whether the machine has a sound card at all: without one, a device that fails to open is no
// fault worth a word.
bool SoundCardPresent();

// The sound servers worth asking, then ALSA, as a comma-separated list of SDL's driver names. A
// sound server's library drags in some forty more (codecs, D-Bus, systemd, crypto), so it is
// tried only where its server can be reached: PULSE_SERVER names one, or its socket is in the
// runtime folder. runtimeDir is $XDG_RUNTIME_DIR, pulseServer $PULSE_SERVER; either may be null.
std::string SoundDrivers(const char* runtimeDir, const char* pulseServer);

}  // namespace zorbik
