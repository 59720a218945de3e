// Where the display thread waits for SDL's events and for the game's wake: on the X connection
// itself with an eventfd beside it, or in SDL's own wait with a wake event pushed into its queue.
// Each says how long the loop may wait with nothing due, and reads the inputs that need polling
// (an open game controller) as often as they need it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/present_pacer.h"

union SDL_Event;

namespace zorbik {

class SdlWindow;

class EventSource {
 public:
  virtual ~EventSource() = default;
  // The next event: one already queued, else waiting up to timeoutUs, or until a Wake, for one.
  // False when none came.
  virtual bool Next(SDL_Event& e, int64_t timeoutUs) = 0;
  // An event already queued, without a look at the connection.
  virtual bool Queued(SDL_Event& e) = 0;
  // Wakes a Next from any thread. A wake that is pending already costs nothing; force wakes
  // all the same (a frame that must show at once).
  void Wake(bool force = false);
  // The loop holds wakes back while it is busy, or while a present is coming anyway: frames
  // published meanwhile are taken when it looks. Released, the next frame wakes it.
  void HoldWakes() { wakePending_ = true; }
  void ReleaseWakes() { wakePending_ = false; }
  // Whether an event is the source's own wake (which carries nothing).
  virtual bool IsWake(const SDL_Event&) const { return false; }
  // How long the loop may wait when nothing is due.
  virtual int64_t QuietWaitUs(int64_t rawUs) const = 0;
  // Inputs that SDL reads only when asked (an open game controller) need polling, this often;
  // 0 for none.
  virtual void SetPolling(int64_t everyUs) = 0;
  // The file a stop signal's handler writes to end a wait at once; -1 where there is none, and
  // the loop looks at the signals every so often itself.
  virtual int SignalWakeFd() const { return -1; }

 protected:
  // Wakes the waiting thread; false when the wake could not be sent (it may be tried again).
  virtual bool SendWake() = 0;

 private:
  std::atomic<bool> wakePending_{false};
};

// On X11: the display thread polls the X connection and an eventfd, and lets SDL read the
// connection only when it brought something (or now and then, as the InputPacer says): an event
// pushed into SDL's queue from another thread reaches a waiting thread as a message sent round
// through the X server. nullptr where the window is not on X11 or no eventfd opens.
std::unique_ptr<EventSource> MakeX11EventSource(SdlWindow& window, std::function<int64_t()> rawUs);
// Anywhere else: SDL's own wait, woken by an event of our own. SDL polls by itself, every
// millisecond, while a joystick is open.
std::unique_ptr<EventSource> MakeSdlEventSource();

}  // namespace zorbik
