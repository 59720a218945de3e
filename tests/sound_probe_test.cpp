// alsa-lib's complaints while the speaker's device is probed: kept, not written, and written
// again once the probe is over.
#include "desktop/sound_probe.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// A runtime folder holding the given sockets (stood in for by plain files; only the names count).
class RuntimeDir {
 public:
  explicit RuntimeDir(std::initializer_list<const char*> entries) {
    path_ = std::filesystem::temp_directory_path() /
            ("zorbik-runtime-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
    for (const char* entry : entries) {
      const auto file = path_ / entry;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file).put('x');
    }
  }
  ~RuntimeDir() { std::filesystem::remove_all(path_); }
  std::string Path() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

TEST(SoundDrivers, AsksASoundServerOnlyWhereItCanBeReached) {
  struct Case {
    std::initializer_list<const char*> sockets;
    bool runtimeSet;
    const char* pulseServer;
    const char* expected;
  };
  const Case cases[] = {
      {{}, true, nullptr, "alsa"},
      {{}, false, nullptr, "alsa"},
      {{}, true, "", "alsa"},
      {{"pulse/native"}, true, nullptr, "pulseaudio,alsa"},
      {{"pipewire-0"}, true, nullptr, "pipewire,alsa"},
      {{"pipewire-0", "pulse/native"}, true, nullptr, "pipewire,pulseaudio,alsa"},
      {{}, true, "tcp:soundbox", "pulseaudio,alsa"},
      {{}, false, "unix:/run/pulse/native", "pulseaudio,alsa"},
      // A folder of that name is not the socket's folder's socket.
      {{"pulse/other"}, true, nullptr, "alsa"},
      // Sockets in a runtime folder nobody named do not count.
      {{"pulse/native", "pipewire-0"}, false, nullptr, "alsa"},
  };
  for (const auto& c : cases) {
    RuntimeDir dir(c.sockets);
    const std::string path = dir.Path();
    EXPECT_EQ(SoundDrivers(c.runtimeSet ? path.c_str() : nullptr, c.pulseServer), c.expected)
        << "sockets " << c.sockets.size() << ", runtime " << c.runtimeSet << ", PULSE_SERVER "
        << (c.pulseServer ? c.pulseServer : "(unset)");
  }
}

}  // namespace
}  // namespace zorbik
