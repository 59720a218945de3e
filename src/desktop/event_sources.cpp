#include "desktop/event_sources.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/sdl_window.h"

namespace zorbik {

void EventSource::Wake(bool force) {
  if (wakePending_.exchange(true) && !force) return;
  if (!SendWake()) wakePending_ = false;
}

namespace {

class X11EventSource : public EventSource {
 public:
  X11EventSource(SdlWindow& window, int wakeFd, std::function<int64_t()> rawUs)
      : window_(window), wakeFd_(wakeFd), rawUs_(std::move(rawUs)) {}
  ~X11EventSource() override { close(wakeFd_); }

  bool Next(SDL_Event& e, int64_t timeoutUs) override {
    if (Queued(e)) return true;
    // What Xlib has read already (a reply brings the events before it along) is in no socket.
    const int64_t now = rawUs_();
    if (pacer_.PumpDue(now, window_.EventsRead())) {
      pacer_.Pumped(now);
      SDL_PumpEvents();
      if (Queued(e)) return true;
    }
    pollfd fds[2] = {{window_.ConnectionFd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // A signal ends the wait (its handler writes the wake), and the loop looks at it. A wake
    // alone needs no look at the connection.
    const int timeoutMs = static_cast<int>((timeoutUs + 999) / 1000);
    if (poll(fds, 2, timeoutMs) <= 0) return false;
    if ((fds[1].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    }
    if (fds[0].revents != 0) {
      pacer_.ConnectionRead(rawUs_());
      SDL_PumpEvents();
    }
    return Queued(e);
  }

  bool Queued(SDL_Event& e) override {
    return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  }

  int64_t QuietWaitUs(int64_t rawUs) const override { return pacer_.QuietWaitUs(rawUs); }
  void SetPolling(int64_t everyUs) override { pacer_.SetPolling(everyUs); }
  int SignalWakeFd() const override { return wakeFd_; }

 protected:
  bool SendWake() override {
    const uint64_t one = 1;
    // A full counter (never, in practice) is awake already.
    return write(wakeFd_, &one, sizeof one) >= 0 || errno == EAGAIN;
  }

 private:
  SdlWindow& window_;
  const int wakeFd_;
  std::function<int64_t()> rawUs_;
  InputPacer pacer_;
};

class SdlEventSource : public EventSource {
 public:
  SdlEventSource() : wakeEvent_(SDL_RegisterEvents(1)) {}

  bool Next(SDL_Event& e, int64_t timeoutUs) override {
    return SDL_WaitEventTimeout(&e, static_cast<int>((timeoutUs + 999) / 1000)) != 0;
  }
  bool Queued(SDL_Event& e) override { return SDL_PollEvent(&e) != 0; }
  bool IsWake(const SDL_Event& e) const override { return e.type == wakeEvent_; }
  // Nothing wakes this wait for a signal: the loop looks at them this often.
  int64_t QuietWaitUs(int64_t) const override { return 100'000; }
  // SDL's own wait polls by itself while a joystick is open.
  void SetPolling(int64_t) override {}

 protected:
  bool SendWake() override {
    if (wakeEvent_ == static_cast<uint32_t>(-1)) return false;
    SDL_Event e{};
    e.type = wakeEvent_;
    // A full queue refuses it: the next frame tries again.
    return SDL_PushEvent(&e) > 0;
  }

 private:
  const uint32_t wakeEvent_;
};

}  // namespace

std::unique_ptr<EventSource> MakeX11EventSource(SdlWindow& window, std::function<int64_t()> rawUs) {
  if (window.ConnectionFd() < 0) return nullptr;
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<X11EventSource>(window, fd, std::move(rawUs));
}

std::unique_ptr<EventSource> MakeSdlEventSource() {
  return std::make_unique<SdlEventSource>();
}

}  // namespace zorbik
