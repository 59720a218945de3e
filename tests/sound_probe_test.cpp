// alsa-lib's complaints while the speaker's device is probed: kept, not written, and written
// again once the probe is over.
#include "platform/sound_probe.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <string>

namespace zorbik {
namespace {

// Asks alsa-lib for a device that no configuration names; it complains through its handler.
void OpenMissingDevice() {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "zorbik_no_such_device", SND_PCM_STREAM_PLAYBACK, 0) == 0) {
    snd_pcm_close(pcm);
  }
}

TEST(QuietSoundProbe, KeepsAlsasLinesWhileItLivesAndLetsThemThroughAfter) {
  std::string kept;
  testing::internal::CaptureStderr();
  {
    QuietSoundProbe quiet;
    OpenMissingDevice();
    kept = quiet.Kept();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(kept.find("ALSA lib "), std::string::npos) << kept;
  EXPECT_NE(kept.find("zorbik_no_such_device"), std::string::npos) << kept;
  EXPECT_EQ(kept.back(), '\n');

  testing::internal::CaptureStderr();
  OpenMissingDevice();
  const std::string after = testing::internal::GetCapturedStderr();
  EXPECT_NE(after.find("zorbik_no_such_device"), std::string::npos)
      << "a fault after the probe still shows: " << after;

  // A second probe starts with nothing kept.
  QuietSoundProbe again;
  EXPECT_EQ(again.Kept(), "");
}

}  // namespace
}  // namespace zorbik
