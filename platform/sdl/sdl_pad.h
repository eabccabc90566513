// SDL game-controller events -> WM_PADBUTTON and WM_PADDEVICE. Kept apart
// from the platform (which opens and closes the devices) so that the
// translation can be tested with made-up events.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The pad button of an SDL controller button; kPadButtonCount for one the
// engine does not use (Guide, stick clicks, paddles ...).
PadButton PadButtonFromSdl(SDL_GameControllerButton button);

class CSdlPadTranslator {
 public:
  // Stick and trigger deflection, in SDL's axis units (full scale 32767):
  // a direction or trigger is pressed past about half way and released
  // only under about a quarter, so a stick resting near a threshold does
  // not chatter.
  static constexpr int kPressDeflection = 16384;
  static constexpr int kReleaseDeflection = 8192;

  // A controller was opened: WM_PADDEVICE 1 with its instance id. Nothing
  // for one already known.
  void Connected(SDL_JoystickID instance, std::vector<Message>* out);

  // Button and axis events, and SDL_CONTROLLERDEVICEREMOVED (what the
  // removed controller held is released first, then WM_PADDEVICE 0). Other
  // events are ignored. Several controllers act as one: a button is
  // pressed when the first of them presses it and released when the last
  // lets go, so a press never follows a press. With `accepting` false (a
  // modal dialog holds the window) presses are not reported, and a button
  // pressed meanwhile stays silent until it is let go; releases of what was
  // reported are always reported.
  void Translate(const SDL_Event& e, bool accepting, std::vector<Message>* out);

  // Bit b set: PadButton b is reported as held.
  uint32_t Reported() const { return reported_; }

 private:
  struct Pad {
    uint32_t buttons = 0;          // controller buttons, by PadButton bit
    int stickX = 0, stickY = 0;    // -1, 0, +1: the direction held
    bool leftTrigger = false, rightTrigger = false;
  };

  static int StickDirection(int held, int value);
  static bool TriggerHeld(bool held, int value);
  uint32_t Held() const;
  // Reports the difference between what is held and what was reported.
  void Report(bool accepting, std::vector<Message>* out);

  std::map<SDL_JoystickID, Pad> pads_;
  uint32_t reported_ = 0;
  uint32_t silent_ = 0;
};

}  // namespace platform
