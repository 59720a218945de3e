// The keyboard as an input device: SDL's key-downs and text input as the PC's key events, the
// Pause key, and a key that resumes a pause (swallowed with its text and its repeats).
#pragma once

#include "desktop/input_devices.h"
#include "desktop/sdl_keys.h"

namespace zorbik {

class SdlKeyboard : public InputDevice {
 public:
  bool Handle(const SDL_Event& e, InputSink& sink) override;

 private:
  // A key-down while paused or asked to pause: true when it paused or resumed the game, and is
  // swallowed.
  bool PauseKey(const SDL_Event& e, InputSink& sink);

  KeyTranslator translator_;
  int resumeScancode_ = -1;  // the key that resumed: its text and repeats are swallowed too
  bool swallowResumeText_ = false;
};

}  // namespace zorbik
