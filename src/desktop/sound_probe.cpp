#include "desktop/sound_probe.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace zorbik {
namespace {

// alsa-lib's handler takes no user data: the kept lines live here.
std::mutex gKeptMutex;
std::string gKept;

extern "C" void KeepAlsaError(const char* file, int line, const char* function, int err,
                              const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char text[768];
  // The form alsa-lib's own handler writes.
  std::snprintf(text, sizeof text, "ALSA lib %s:%d:(%s) %s%s%s\n", file, line, function, message,
                err != 0 ? ": " : "", err != 0 ? snd_strerror(err) : "");
  std::lock_guard lock(gKeptMutex);
  gKept += text;
}

}  // namespace

QuietSoundProbe::QuietSoundProbe() {
  {
    std::lock_guard lock(gKeptMutex);
    gKept.clear();
  }
  snd_lib_error_set_handler(KeepAlsaError);
}

QuietSoundProbe::~QuietSoundProbe() {
  snd_lib_error_set_handler(nullptr);
}

std::string QuietSoundProbe::Kept() const {
  std::lock_guard lock(gKeptMutex);
  return gKept;
}

bool SoundCardPresent() {
  // The kernel names each card's devices in /dev/snd: pcmC0D0p and so on.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
    if (entry.path().filename().string().rfind("pcmC", 0) == 0) return true;
  }
  return false;
}

std::string SoundDrivers(const char* runtimeDir, const char* pulseServer) {
  std::string drivers;
  const auto add = [&](const char* name) {
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  };
  std::error_code ec;
  const bool runtime = runtimeDir != nullptr && *runtimeDir != '\0';
  // PipeWire's own socket, and its PulseAudio stand-in's, have these names in the runtime folder.
  if (runtime && std::filesystem::exists(std::filesystem::path(runtimeDir) / "pipewire-0", ec)) {
    add("pipewire");
  }
  if ((pulseServer != nullptr && *pulseServer != '\0') ||
      (runtime &&
       std::filesystem::exists(std::filesystem::path(runtimeDir) / "pulse/native", ec))) {
    add("pulseaudio");
  }
  add("alsa");
  return drivers;
}

}  // namespace zorbik
