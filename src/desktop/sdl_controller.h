// Game controllers: a pad's buttons and left stick as the keys a player would press. The mapping
// (PadMapper) is pure, fed with button and axis values and the clock, so it is tested without a
// device; SdlController opens and closes the pads SDL finds, also those plugged in during play,
// and posts their presses as the PC's key events.
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include "desktop/input_devices.h"
#include "pc/keyboard.h"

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
// How often SDL is asked for the pads' inputs: while one is in use (pressed, or its stick leant,
// within the last kPadInUseUs, or a direction held) as often as SDL's own wait would, so a press
// reaches the game within a millisecond of a key's time; once all have rested, less often, which
// costs a fifth of the wakes and keeps a plugged-in pad from costing much at the title; the first
// press after the rest comes up to kPadRestPollUs late.
constexpr int64_t kPadPollUs = 1000;
constexpr int64_t kPadRestPollUs = 5000;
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
  enum class Source { None, Dpad, Stick };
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

// The game controller as an input device: the pads that are plugged in, opened as SDL reports
// them and closed when they go, their presses posted as the keys they stand for.
class SdlController : public InputDevice {
 public:
  SdlController() = default;
  ~SdlController() override { Close(); }
  SdlController(const SdlController&) = delete;
  SdlController& operator=(const SdlController&) = delete;

  // Starts SDL's game controller subsystem: the pads already there then arrive as events.
  bool Open();
  void Close();
  bool Handle(const SDL_Event& e, InputSink& sink) override;
  // The repeats of held directions that are due.
  void Tick(InputSink& sink) override;
  // A pad tells of its inputs on no file descriptor: SDL must ask for them, every kPadPollUs
  // while a pad is in use, every kPadRestPollUs once all have rested; 0 with none open.
  int64_t PollEveryUs() const override { return PollEveryUsAt(NowUs()); }
  // The key A types from now on (Enter, or the key the screen waiting for it starts with). Any
  // thread.
  void SetAcceptKey(int code) { acceptKey_ = code; }

  // The parts the device is made of, for tests: a controller event opens, closes or maps a pad
  // (other events give nothing); Repeat gives the held directions' repeats due by nowUs, one at a
  // time.
  std::optional<PadAction> Map(const SDL_Event& e, int64_t nowUs, bool paused);
  std::optional<PadAction> Repeat(int64_t nowUs, bool paused);
  bool AnyOpen() const { return !pads_.empty(); }
  // When the next repeat is due, or -1 when none is.
  int64_t NextRepeatUs() const;
  int64_t PollEveryUsAt(int64_t nowUs) const;
  // The key event an action posts, with A typing acceptKey.
  static KeyEvent KeyOf(PadAction::Key key, int acceptKey);

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    PadMapper mapper;
  };
  void Act(const PadAction& action, InputSink& sink) const;
  static int64_t NowUs();

  std::map<SDL_JoystickID, Pad> pads_;
  bool opened_ = false;
  std::atomic<int> acceptKey_{13};
  int64_t lastUseUs_ = -1;  // the last press, or the stick leant, on any pad
};

}  // namespace zorbik
