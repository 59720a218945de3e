/*
 * Turns game controller events into key presses, pauses and resumes for an InputSink. Each
 * connected pad has its own mapper, which remembers the one direction held, what holds it and when
 * it next repeats. Handle feeds SDL events through Map to the mapper and acts on the result at
 * once, while Tick has to be called regularly to produce the repeats. Times are microseconds of a
 * steady clock, and the pause state is passed in with each call.
 */
#include "desktop/sdl_controller.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>

namespace zorbik {

using Key = PadAction::Key;

namespace {

PadAction KeyAction(Key key) {
  return PadAction{PadAction::Kind::Key, key};
}

std::optional<Key> DpadKey(SDL_GameControllerButton button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return Key::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The latest direction replaces any other, whichever source held it, and restarts the longer first
// delay. The key is also returned at once, so a short tap gives one press.
std::optional<PadAction> PadMapper::Hold(Key key, Source source, int64_t nowUs) {
  held_ = key;
  heldBy_ = source;
  nextRepeatUs_ = nowUs + kPadRepeatDelayUs;
  return KeyAction(key);
}

void PadMapper::Release(Source source) {
  // A source can end only its own hold: the stick returning to the centre does not stop a
  // direction held on the d-pad.
  if (heldBy_ != source) return;
  held_.reset();
  heldBy_ = Source::None;
}

std::optional<PadAction> PadMapper::Button(SDL_GameControllerButton button, bool down,
                                           int64_t nowUs, bool paused) {
  const std::optional<Key> dpad = DpadKey(button);
  if (!down) {
    // The release of the button that ended the pause is consumed here, and -1 then matches no
    // button.
    if (button == resumedBy_) {
      resumedBy_ = -1;
      return std::nullopt;
    }
    // Only the direction in force is ended: press Up, then Right, and letting go of Up leaves
    // Right repeating.
    if (dpad && held_ == dpad) Release(Source::Dpad);
    return std::nullopt;
  }
  if (paused) {
    // Whatever was held stops with the pause; the button that resumes does nothing else.
    held_.reset();
    heldBy_ = Source::None;
    resumedBy_ = button;
    return PadAction{PadAction::Kind::Resume};
  }
  if (dpad) return Hold(*dpad, Source::Dpad, nowUs);
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return KeyAction(Key::Accept);
    case SDL_CONTROLLER_BUTTON_B:
      return KeyAction(Key::Cancel);
    case SDL_CONTROLLER_BUTTON_START:
      return PadAction{PadAction::Kind::Pause};
    default:
      return std::nullopt;
  }
}

std::optional<Key> PadMapper::StickDirection() const {
  const int ax = std::abs(stickX_), ay = std::abs(stickY_);
  if (stick_) {
    // The direction in force holds while its axis stays past the smaller threshold, unless the
    // other axis leans further and past the larger one.
    const bool horizontal = *stick_ == Key::Left || *stick_ == Key::Right;
    // The lean towards the current direction, signed: for Left, stickX_ at -20000 gives 20000, and
    // a swing to the right makes it negative, which ends the hold.
    const int along = horizontal ? (*stick_ == Key::Right ? stickX_ : -stickX_)
                                 : (*stick_ == Key::Down ? stickY_ : -stickY_);
    const int across = horizontal ? ay : ax;
    if (along >= kStickRelease && !(across >= kStickPress && across > along)) return stick_;
  }
  // Reached with no direction in force or once it has lapsed, so a new one needs the larger
  // threshold. The gap between the two thresholds stops a stick near the edge from flickering. An
  // exact diagonal counts as horizontal.
  if (ax < kStickPress && ay < kStickPress) return std::nullopt;
  // SDL's y axis grows downwards, as the screen's does.
  if (ax >= ay) return stickX_ > 0 ? Key::Right : Key::Left;
  return stickY_ > 0 ? Key::Down : Key::Up;
}

// SDL reports one axis at a time, so each value is stored and the direction is worked out from
// both.
std::optional<PadAction> PadMapper::Axis(SDL_GameControllerAxis axis, int value, int64_t nowUs,
                                         bool paused) {
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    stickX_ = value;
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    stickY_ = value;
  } else {
    return std::nullopt;
  }
  const std::optional<Key> before = stick_;
  stick_ = StickDirection();
  // Movement within the same direction changes nothing; otherwise every small motion would restart
  // the repeat delay.
  if (stick_ == before) return std::nullopt;
  Release(Source::Stick);
  // A stick leant during a pause counts only from its next change of direction.
  if (!stick_ || paused) return std::nullopt;
  return Hold(*stick_, Source::Stick, nowUs);
}

std::optional<PadAction> PadMapper::Tick(int64_t nowUs, bool paused) {
  if (!held_ || nowUs < nextRepeatUs_) return std::nullopt;
  // A hold that falls due during a pause is dropped, so it does not start repeating again after
  // the resume.
  if (paused) {
    held_.reset();
    heldBy_ = Source::None;
    return std::nullopt;
  }
  // Counting from the due time rather than from now keeps small delays from slowing the pace.
  nextRepeatUs_ += kPadRepeatEveryUs;
  // A thread that slept through several repeats gives one, not a burst.
  if (nextRepeatUs_ <= nowUs) nextRepeatUs_ = nowUs + kPadRepeatEveryUs;
  return KeyAction(*held_);
}

bool SdlController::Open() {
  // Calling it again must not initialise twice, because Close quits the subsystem only once.
  if (opened_) return true;
  opened_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return opened_;
}

void SdlController::Close() {
  // Controllers are closed while the subsystem that owns them is still running.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (opened_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  opened_ = false;
}

std::optional<PadAction> SdlController::Map(const SDL_Event& e, int64_t nowUs, bool paused) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // which: a device index here, an instance id in the other events.
      SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
      if (controller == nullptr) return std::nullopt;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      // Pads are keyed by instance id, so a second announcement finds the existing entry and
      // leaves its mapper's state alone.
      auto [it, added] = pads_.try_emplace(id);
      if (!added) {
        SDL_GameControllerClose(controller);  // SDL counts opens: one close for this one
      } else {
        it->second.controller = controller;
      }
      return std::nullopt;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto it = pads_.find(e.cdevice.which);
      if (it == pads_.end()) return std::nullopt;
      SDL_GameControllerClose(it->second.controller);
      // The mapper goes with the entry, so a direction held when the pad was unplugged stops
      // repeating.
      pads_.erase(it);
      return std::nullopt;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto it = pads_.find(e.cbutton.which);
      if (it == pads_.end()) return std::nullopt;
      lastUseUs_ = nowUs;
      return it->second.mapper.Button(static_cast<SDL_GameControllerButton>(e.cbutton.button),
                                      e.type == SDL_CONTROLLERBUTTONDOWN, nowUs, paused);
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto it = pads_.find(e.caxis.which);
      if (it == pads_.end()) return std::nullopt;
      // A stick that trembles at rest is no use.
      if (std::abs(e.caxis.value) >= kStickRelease) lastUseUs_ = nowUs;
      return it->second.mapper.Axis(static_cast<SDL_GameControllerAxis>(e.caxis.axis),
                                    e.caxis.value, nowUs, paused);
    }
    default:
      return std::nullopt;
  }
}

// Gives one action a call, from the first pad that has one due; the caller repeats the call until
// nothing comes back.
std::optional<PadAction> SdlController::Repeat(int64_t nowUs, bool paused) {
  for (auto& [id, pad] : pads_) {
    if (auto action = pad.mapper.Tick(nowUs, paused)) return action;
  }
  return std::nullopt;
}

// The earliest repeat due on any pad, or -1 when there is none: dues of 500, -1 and 300 give 300.
int64_t SdlController::NextRepeatUs() const {
  int64_t next = -1;
  for (const auto& [id, pad] : pads_) {
    const int64_t due = pad.mapper.NextRepeatUs();
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

int64_t SdlController::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SdlController::PollEveryUsAt(int64_t nowUs) const {
  if (pads_.empty()) return 0;
  // A held direction counts as use because a stick kept still may send no events while its repeats
  // are still due. A negative lastUseUs_ means no input has been counted yet.
  const bool inUse = (lastUseUs_ >= 0 && nowUs - lastUseUs_ < kPadInUseUs) || NextRepeatUs() >= 0;
  return inUse ? kPadPollUs : kPadRestPollUs;
}

KeyEvent SdlController::KeyOf(Key key, int acceptKey) {
  switch (key) {
    case Key::Up:
      return KeyEvent{.key = KeyName::Up};
    case Key::Down:
      return KeyEvent{.key = KeyName::Down};
    case Key::Left:
      return KeyEvent{.key = KeyName::Left};
    case Key::Right:
      return KeyEvent{.key = KeyName::Right};
    case Key::Cancel:
      return KeyEvent{.key = KeyName::Escape};
    case Key::Accept:
      break;
  }
  // Accept is the only key that reaches this point. 13 is sent as the named Enter key, any other
  // value as a character, so 32 arrives as character 32.
  if (acceptKey == 13) return KeyEvent{.key = KeyName::Enter};
  return KeyEvent{.character = acceptKey};
}

void SdlController::Act(const PadAction& action, InputSink& sink) const {
  switch (action.kind) {
    case PadAction::Kind::Pause:
      sink.RequestPause();
      return;
    case PadAction::Kind::Resume:
      sink.Resume();
      return;
    case PadAction::Kind::Key:
      // The accept key is loaded at each press, so a change applies from the next one.
      sink.PostKey(KeyOf(action.key, acceptKey_.load()));
      return;
  }
}

// True means the event was a controller's, even if it led to no action; other events are left to
// the caller.
bool SdlController::Handle(const SDL_Event& e, InputSink& sink) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      if (const auto action = Map(e, NowUs(), sink.PauseAsked())) Act(*action, sink);
      return true;
    default:
      return false;
  }
}

void SdlController::Tick(InputSink& sink) {
  if (pads_.empty()) return;
  // Each repeat taken moves its pad's due time past the moment it was taken, which lets the loop
  // below run dry.
  const bool paused = sink.PauseAsked();
  while (const auto action = Repeat(NowUs(), paused)) Act(*action, sink);
}

}  // namespace zorbik
