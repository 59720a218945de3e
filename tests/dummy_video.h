// SDL's invisible display driver for the length of a test: a window whose events the test sends
// itself, drawn by SDL's software renderer.
#pragma once

#include <cstdlib>
#include <string>

namespace zorbik {

class DummyVideo {
 public:
  DummyVideo() {
    if (const char* old = std::getenv("SDL_VIDEODRIVER")) previous_ = old;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  ~DummyVideo() {
    if (previous_.empty()) {
      unsetenv("SDL_VIDEODRIVER");
    } else {
      setenv("SDL_VIDEODRIVER", previous_.c_str(), 1);
    }
  }
  DummyVideo(const DummyVideo&) = delete;
  DummyVideo& operator=(const DummyVideo&) = delete;

 private:
  std::string previous_;
};

}  // namespace zorbik
