// Game controllers: a pad's buttons and left stick as the keys a player would press. The mapping
// (PadMapper) is pure, fed with button and axis values and the clock, so it is tested without a
// device; Controllers opens and closes the pads SDL finds, also those plugged in during play.
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <cstdint>
#include <map>
#include <optional>

namespace zorbik {

// What a pad asks of the machine.
struct PadAction {
  enum class Kind {
    Key,     // post a key: see key
    Pause,   // the Pause key's pause
    Resume,  // leave the pause; the button that did it does nothing else
  };
  enum class Key { Up, Down, Left, Right, Accept, Cancel };
  Kind kind = Kind::Key;
  Key key = Key::Accept;
  bool operator==(const PadAction&) const = default;
};

// The left stick counts as a direction once it leans this far from the middle (of 32767), and
// stops counting once it comes back within the smaller figure: a stick resting near a threshold
// neither chatters nor repeats.
constexpr int kStickPress = 16000;
constexpr int kStickRelease = 10000;
// While a pad is in use (an input within the last kPadInUseUs) SDL is asked for its inputs every
// kPadPollUs, so a press reaches the game within about a millisecond of a key's time; a pad at
// rest is asked less often, which costs less, and its first press comes a few ms later.
constexpr int64_t kPadPollUs = 2000;
constexpr int64_t kPadRestPollUs = 8000;
constexpr int64_t kPadInUseUs = 3'000'000;
// A direction held down repeats as a keyboard's key does: first after the delay, then at the
// interval. Enough to step through letters at a readable pace.
constexpr int64_t kPadRepeatDelayUs = 400'000;
constexpr int64_t kPadRepeatEveryUs = 100'000;

// One pad's state: its buttons and stick turned into actions. paused: the machine is paused (or
// asked to be), where any button resumes.
class PadMapper {
 public:
  std::optional<PadAction> Button(SDL_GameControllerButton button, bool down, int64_t nowUs,
                                  bool paused);
  // The left stick's axes; other axes do nothing.
  std::optional<PadAction> Axis(SDL_GameControllerAxis axis, int value, int64_t nowUs, bool paused);
  // A held direction's repeat, when one is due by nowUs.
  std::optional<PadAction> Tick(int64_t nowUs, bool paused);
  // When the next repeat is due, or -1 when nothing is held.
  int64_t NextRepeatUs() const { return held_ ? nextRepeatUs_ : -1; }

 private:
  enum class Source { None, Pad, Stick };
  std::optional<PadAction> Hold(PadAction::Key key, Source source, int64_t nowUs);
  void Release(Source source);
  // The stick's direction after a move, with its thresholds and the direction it had.
  std::optional<PadAction::Key> StickDirection() const;

  int stickX_ = 0, stickY_ = 0;
  std::optional<PadAction::Key> stick_;  // the direction the stick counts as now
  std::optional<PadAction::Key> held_;   // the direction that repeats
  Source heldBy_ = Source::None;
  int64_t nextRepeatUs_ = 0;
  // A button that resumed a pause: its release and its direction are part of the resume.
  int resumedBy_ = -1;
};

// The pads that are plugged in, opened as SDL reports them and closed when they go.
class Controllers {
 public:
  Controllers() = default;
  ~Controllers() { Close(); }
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;

  // Starts SDL's game controller subsystem: the pads already there then arrive as events.
  bool Open();
  void Close();
  // A controller event: opens, closes, or maps it. Other events give nothing.
  std::optional<PadAction> Handle(const SDL_Event& e, int64_t nowUs, bool paused);
  // Repeats of held directions due by nowUs, one at a time.
  std::optional<PadAction> Tick(int64_t nowUs, bool paused);
  // Whether a pad is open: SDL must then be asked for its inputs often, as no file descriptor
  // tells when a pad has something to say.
  bool AnyOpen() const { return !pads_.empty(); }
  // When the next repeat is due, or -1 when none is.
  int64_t NextRepeatUs() const;
  // How often SDL must be asked for the pads' inputs at nowUs: often while a pad is in use, less
  // when all have rested a while; -1 with none open.
  int64_t PollEveryUs(int64_t nowUs) const;

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    PadMapper mapper;
  };
  std::map<SDL_JoystickID, Pad> pads_;
  bool opened_ = false;
  int64_t lastInputUs_ = -1;  // the last button or axis event of any pad
};

}  // namespace zorbik
