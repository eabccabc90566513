/*
 * Folds the events of several game controllers into one stream of button messages. A button or
 * axis event updates the state of its own controller, then Report compares the union of all held
 * buttons with what was last reported and sends the differences. Stick directions and triggers are
 * first turned into held states with two thresholds, so they pass through the same comparison as
 * plain buttons.
 */
#include "platform/sdl/sdl_pad.h"

namespace platform {

namespace {

constexpr uint32_t Bit(PadButton b) { return 1u << static_cast<uint32_t>(b); }

struct ButtonEntry {
  SDL_GameControllerButton sdl;
  PadButton pad;
};

constexpr ButtonEntry kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
};

}  // namespace

PadButton PadButtonFromSdl(SDL_GameControllerButton button) {
  for (const ButtonEntry& b : kButtons) {
    if (b.sdl == button) return b.pad;
  }
  return kPadButtonCount;
}

// The held argument is the previous result. At 10000 a held 1 stays 1, but a centred stick stays
// 0; from 1, a jump to -20000 fails the first two tests and gives -1 at once.
int CSdlPadTranslator::StickDirection(int held, int value) {
  // A held direction lasts until the stick comes back under the release
  // deflection (or swings past the press deflection the other way).
  if (held > 0 && value >= kReleaseDeflection) return 1;
  if (held < 0 && value <= -kReleaseDeflection) return -1;
  if (value >= kPressDeflection) return 1;
  if (value <= -kPressDeflection) return -1;
  return 0;
}

bool CSdlPadTranslator::TriggerHeld(bool held, int value) {
  return held ? value >= kReleaseDeflection : value >= kPressDeflection;
}

// The union over all controllers: a button stays held while at least one holds it. SDL's Y axis
// grows downward, so a negative stickY is up.
uint32_t CSdlPadTranslator::Held() const {
  uint32_t held = 0;
  for (const auto& [id, p] : pads_) {
    held |= p.buttons;
    if (p.stickX < 0) held |= Bit(kPadLeft);
    if (p.stickX > 0) held |= Bit(kPadRight);
    if (p.stickY < 0) held |= Bit(kPadUp);
    if (p.stickY > 0) held |= Bit(kPadDown);
    if (p.leftTrigger) held |= Bit(kPadLeftTrigger);
    if (p.rightTrigger) held |= Bit(kPadRightTrigger);
  }
  return held;
}

// reported_ holds the presses sent and not yet released, silent_ the presses withheld. A held bit
// sits in at most one of them, and leaves it when no controller holds the button any more.
void CSdlPadTranslator::Report(bool accepting, std::vector<Message>* out) {
  const uint32_t held = Held();
  // A withheld button that was let go can be reported again on its next press.
  silent_ &= held;
  // Releases first: a stick swung from left to right lets go of left before
  // it presses right.
  for (uint32_t b = 0; b < kPadButtonCount; ++b) {
    const uint32_t bit = 1u << b;
    if ((reported_ & bit) && !(held & bit)) {
      reported_ &= ~bit;
      out->push_back({WM_PADBUTTON, b, 0});
    }
  }
  const uint32_t fresh = held & ~reported_ & ~silent_;
  if (!accepting) {
    // Remembered so that the button does not suddenly count as pressed when accepting turns true
    // while it is still down.
    silent_ |= fresh;
    return;
  }
  for (uint32_t b = 0; b < kPadButtonCount; ++b) {
    const uint32_t bit = 1u << b;
    if (fresh & bit) {
      reported_ |= bit;
      out->push_back({WM_PADBUTTON, b, 1});
    }
  }
}

void CSdlPadTranslator::Connected(SDL_JoystickID instance, std::vector<Message>* out) {
  if (pads_.count(instance)) return;
  pads_[instance] = Pad{};
  out->push_back({WM_PADDEVICE, 1, static_cast<intptr_t>(instance)});
}

void CSdlPadTranslator::Translate(const SDL_Event& e, bool accepting, std::vector<Message>* out) {
  switch (e.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const PadButton b = PadButtonFromSdl(static_cast<SDL_GameControllerButton>(e.cbutton.button));
      if (b == kPadButtonCount) return;
      Pad& p = pads_[e.cbutton.which];
      if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        p.buttons |= Bit(b);
      } else {
        p.buttons &= ~Bit(b);
      }
      Report(accepting, out);
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad& p = pads_[e.caxis.which];
      const int v = e.caxis.value;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: p.stickX = StickDirection(p.stickX, v); break;
        case SDL_CONTROLLER_AXIS_LEFTY: p.stickY = StickDirection(p.stickY, v); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: p.leftTrigger = TriggerHeld(p.leftTrigger, v); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: p.rightTrigger = TriggerHeld(p.rightTrigger, v); break;
        default: return;
      }
      Report(accepting, out);
      return;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it == pads_.end()) return;
      // Erased before Report, so that its buttons drop out of the union and are released, unless
      // another controller still holds them.
      pads_.erase(it);
      Report(accepting, out);
      out->push_back({WM_PADDEVICE, 0, static_cast<intptr_t>(e.cdevice.which)});
      return;
    }
    default:
      return;
  }
}

}  // namespace platform
