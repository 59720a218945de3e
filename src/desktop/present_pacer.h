// When the display thread presents, how long it may wait, and when it lets SDL read its inputs:
// pure functions of the clocks it is given, so every rule can be tested without a window.
//
// Two clocks come in: raw, the monotonic clock, which the display's own pace follows; and game,
// the game's clock, which stands still in a pause and which the blink and the cursor follow.
#pragma once

#include <cstdint>

namespace zorbik {

// The 60 Hz of the monitors the game was made for: WaitRetrace, blink and cursor follow it.
constexpr int64_t kRefreshHz = 60;
// The 60 Hz refresh count at a time.
constexpr int64_t RefreshAt(int64_t us) {
  return us * kRefreshHz / 1'000'000;
}
// The first time at or after which the refresh count reaches refresh.
constexpr int64_t RefreshStartUs(int64_t refresh) {
  return (refresh * 1'000'000 + kRefreshHz - 1) / kRefreshHz;
}

// What a text screen shows by itself at a time: blinking cells on or off, the cursor on or off.
struct Phases {
  bool blink = true, cursor = true;
  bool operator==(const Phases&) const = default;
};
Phases PhasesAt(int64_t gameUs);

// What the loop sees when it looks.
struct PacerLook {
  int64_t rawUs = 0, gameUs = 0;
  bool frameValid = false;  // the game has published a frame to show
  // The frame has blinking cells, a cursor: what it shows then turns by itself.
  bool blinks = false, hasCursor = false;
  bool paused = false;  // the game's clock stands still
};

struct PacerPlan {
  bool present = false;  // present now
  // Otherwise the loop waits this long at most (before the quiet wait of its event source).
  int64_t waitUs = 0;
  // Whether the game's next frame should wake the loop; false while a present is coming anyway
  // and a frame published meanwhile is taken when it is due.
  bool wakeOnFrame = true;
};

class PresentPacer {
 public:
  // intervalUs: the display's refresh period; presents come at most once in it.
  explicit PresentPacer(int64_t intervalUs) : intervalUs_(intervalUs) {}

  // A frame of the game's was taken. urgent: the game published it just after reading a key, so
  // it goes to the display at once.
  void FrameTaken(bool urgent);
  // Something other than a frame needs a present: the window lost its pixels, the pause.
  void Invalidate() { dirty_ = true; }

  // quietWaitUs: the longest wait the event source wants when nothing is due.
  PacerPlan Plan(const PacerLook& look, int64_t quietWaitUs) const;
  // A present was made at these times; the phases it showed are those of gameUs.
  void Presented(int64_t rawUs, int64_t gameUs);
  Phases Shown() const { return shown_; }
  int64_t IntervalUs() const { return intervalUs_; }

 private:
  bool Dirty(const PacerLook& look) const;
  // When the picture shown next changes by itself (blink, cursor), or -1 for never.
  static int64_t NextPhaseChangeUs(const PacerLook& look);

  int64_t intervalUs_;
  int64_t lastPresentUs_ = -1'000'000;
  bool dirty_ = true;
  bool urgent_ = false;
  // A frame was taken since the last present; the last present showed one.
  bool frameTaken_ = false, framesComing_ = false;
  Phases shown_;
};

// When the display thread lets SDL read what came in (SDL_PumpEvents), where it waits on the X
// connection itself: SDL does some of its work only when pumped, without any event (a focus
// change held back for 200 ms after a mode change, keeping the screensaver off), and inputs that
// are no file to wait on (a game controller) are read only then.
class InputPacer {
 public:
  // Pumps come every this often for a while after the connection brought something.
  static constexpr int64_t kPumpEveryUs = 200'000;
  static constexpr int64_t kPumpPaceForUs = 1'000'000;
  // With nothing to show and nothing to pump for, the loop sleeps this long (a signal wakes it).
  static constexpr int64_t kQuietWaitUs = 1'000'000;

  // Whether to pump now; eventsRead: Xlib already holds events that no look at the connection
  // would find.
  bool PumpDue(int64_t rawUs, bool eventsRead) const;
  void Pumped(int64_t rawUs) { lastPumpUs_ = rawUs; }
  // The connection brought something, which was pumped.
  void ConnectionRead(int64_t rawUs);
  // How long the loop may wait for the next pump when nothing else is due.
  int64_t QuietWaitUs(int64_t rawUs) const;
  // With a game controller open its inputs are read this often (0: no polling).
  void SetPolling(int64_t everyUs) { pollEveryUs_ = everyUs; }
  bool Polling() const { return pollEveryUs_ > 0; }

 private:
  int64_t lastPumpUs_ = 0;
  int64_t paceUntilUs_ = 0;  // pump every kPumpEveryUs until then
  int64_t pollEveryUs_ = 0;
};

}  // namespace zorbik
