// The input devices of the desktop machine (the keyboard, a game controller): each takes the SDL
// events that are its own and posts one kind of key event, the PC's, into the machine's key
// buffer, and asks the machine for the few things it does itself.
#pragma once

#include <cstdint>

#include "pc/keyboard.h"

union SDL_Event;

namespace zorbik {

// What a device may ask of the machine. Called on the display thread.
class InputSink {
 public:
  // Into the PC's key buffer (dropped when it is full).
  virtual void PostKey(const KeyEvent& e) = 0;
  // Whether a pause is asked for (or held): the next press resumes rather than types.
  virtual bool PauseAsked() = 0;
  virtual void RequestPause() = 0;
  virtual void Resume() = 0;
  virtual void ToggleFullscreen() = 0;
  // F12: the picture as shown, as a PNG.
  virtual void SaveScreenshot() = 0;

 protected:
  ~InputSink() = default;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Takes an event that is this device's; false for any other.
  virtual bool Handle(const SDL_Event& e, InputSink& sink) = 0;
  // Looked at each time round the display thread's loop (at least every poll while the device
  // needs polling): for what a device does by itself, as a held button's repeat.
  virtual void Tick(InputSink& sink) { (void)sink; }
  // How often SDL must read this device's inputs, as no file tells of them (an open game
  // controller): the display thread then polls; 0 for never.
  virtual int64_t PollEveryUs() const { return 0; }
};

}  // namespace zorbik
