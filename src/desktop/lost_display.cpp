#include "desktop/lost_display.h"

#include <SDL.h>
#include <unistd.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace zorbik {

namespace {

std::function<void()>* gOnLost = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
int OnXIoError(Display*) {
  if (gOnLost != nullptr && *gOnLost) (*gOnLost)();
  // Only without a machine to save the run: Xlib's own exit follows.
  return 0;
}
#endif

// The deadline's state lives as long as the process: the thread that waits on it may still
// wake after main has returned.
struct Deadline {
  std::mutex mutex;
  std::condition_variable cv;
  bool armed = false;
  int generation = 0;
};

Deadline& TheDeadline() {
  static auto* deadline = new Deadline;
  return *deadline;
}

}  // namespace

void WatchForLostDisplay(std::function<void()> onLost) {
  delete gOnLost;
  gOnLost = new std::function<void()>(std::move(onLost));
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetIOErrorHandler(OnXIoError);
#endif
}

void EndProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

void ArmExitDeadline(int code, int ms) {
  Deadline& d = TheDeadline();
  int generation = 0;
  {
    std::lock_guard lock(d.mutex);
    d.armed = true;
    generation = ++d.generation;
  }
  std::thread([code, ms, generation, &d] {
    std::unique_lock lock(d.mutex);
    const bool disarmed = d.cv.wait_for(lock, std::chrono::milliseconds(ms),
                                        [&] { return !d.armed || d.generation != generation; });
    if (!disarmed) EndProcess(code);
  }).detach();
}

void DisarmExitDeadline() {
  Deadline& d = TheDeadline();
  {
    std::lock_guard lock(d.mutex);
    d.armed = false;
  }
  d.cv.notify_all();
}

}  // namespace zorbik
