/*
 * Turns SDL events into Win32-style messages, appended to the caller's vector. Keys become
 * virtual-key codes by symbol first and by position second, and the points of mouse moves and
 * buttons are converted to picture coordinates by the geometry passed in with the event. The
 * translator keeps modifier, button, wheel and drop state between calls, so it has to see events
 * in order. Dropped names wait under an id, sent in WM_DROPFILES, until TakeDroppedFiles collects
 * them.
 */
#include "platform/sdl/sdl_input.h"

namespace platform {

namespace {

struct KeyEntry {
  SDL_Keycode sym;
  uint32_t vk;
};

// Searched by symbol. Several SDL keys may share one code: left and right Shift both give
// VK_SHIFT, so the sides are not told apart.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},     {SDLK_TAB, VK_TAB},
    {SDLK_CLEAR, VK_CLEAR},        {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},    {SDLK_RETURN2, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},       {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},      {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},          {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},        {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},      {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},       {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},            {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},          {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},        {SDLK_DOWN, VK_DOWN},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},      {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},        {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},  {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_KP_0, VK_NUMPAD0},       {SDLK_KP_1, VK_NUMPAD0 + 1},
    {SDLK_KP_2, VK_NUMPAD0 + 2},   {SDLK_KP_3, VK_NUMPAD0 + 3},
    {SDLK_KP_4, VK_NUMPAD0 + 4},   {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6},   {SDLK_KP_7, VK_NUMPAD0 + 7},
    {SDLK_KP_8, VK_NUMPAD0 + 8},   {SDLK_KP_9, VK_NUMPAD0 + 9},
};

struct ScanEntry {
  SDL_Scancode scancode;
  uint32_t vk;
};

// Punctuation by position on a US keyboard, as Windows names those keys.
constexpr ScanEntry kPunctuation[] = {
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},  {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},  {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},  {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
};

}  // namespace

// Symbols are tried before positions, so a letter follows the layout: on a French keyboard the key
// at the US semicolon position has the symbol m and returns 'M' before kPunctuation is searched.
uint32_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scancode) {
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<uint32_t>('A' + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<uint32_t>('0' + (sym - SDLK_0));
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(sym - SDLK_F1);
  // SDL's codes for F13 to F24 do not follow on from F12, hence a second range; VK_F1 + 12 is F13.
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return VK_F1 + 12 + static_cast<uint32_t>(sym - SDLK_F13);
  for (const KeyEntry& k : kKeys) {
    if (k.sym == sym) return k.vk;
  }
  for (const ScanEntry& s : kPunctuation) {
    if (s.scancode == scancode) return s.vk;
  }
  // Layouts whose letter keys carry other symbols still have letter keys.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<uint32_t>('A' + (scancode - SDL_SCANCODE_A));
  }
  // A French layout's digit row gives symbols such as '&' when unshifted; its first key still
  // becomes '1' here.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<uint32_t>('1' + (scancode - SDL_SCANCODE_1));
  }
  // SDL numbers the 0 key after 9, so it does not fit the range above.
  if (scancode == SDL_SCANCODE_0) return '0';
  return 0;
}

CWindowPixels SdlWindowGeometry::Pixels() const {
  return {windowWidth, windowHeight, outputWidth, outputHeight};
}

void SdlWindowGeometry::ToPicture(int windowX, int windowY, int* x, int* y) const {
  Pixels().ToPicture(fit, windowX, windowY, x, y);
}

void SdlWindowGeometry::ToWindow(int x, int y, int* windowX, int* windowY) const {
  Pixels().FromPicture(fit, x, y, windowX, windowY);
}

// Builds the MK_ flags for mouse messages. The button flags are updated before this is called, so
// a button-down message includes its own button and a button-up does not.
uintptr_t CSdlEventTranslator::Held() const {
  uintptr_t f = 0;
  if (leftDown_) f |= MK_LBUTTON;
  if (rightDown_) f |= MK_RBUTTON;
  if (middleDown_) f |= MK_MBUTTON;
  if (shiftDown_) f |= MK_SHIFT;
  if (ctrlDown_) f |= MK_CONTROL;
  return f;
}

// Closes the drop being gathered: its names move into drops_ under a fresh id, which travels as
// the message's wParam. A drop without names sends nothing.
void CSdlEventTranslator::EndDrop(std::vector<Message>* out) {
  inDrop_ = false;
  if (pendingDrop_.empty()) return;
  uintptr_t id = nextDrop_++;
  drops_[id] = std::move(pendingDrop_);
  // A moved-from vector has no guaranteed contents, so it is emptied before the next drop.
  pendingDrop_.clear();
  out->push_back({WM_DROPFILES, id, 0});
}

// Hands the names over once: the entry is erased, so a second call with the same id returns false
// and leaves the output alone.
bool CSdlEventTranslator::TakeDroppedFiles(uintptr_t drop, std::vector<std::string>* sjisPaths) {
  auto it = drops_.find(drop);
  if (it == drops_.end()) return false;
  *sjisPaths = std::move(it->second);
  drops_.erase(it);
  return true;
}

void CSdlEventTranslator::Translate(const SDL_Event& e, const SdlWindowGeometry& g,
                                    std::vector<Message>* out) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
      if (vk == VK_SHIFT) shiftDown_ = down;
      if (vk == VK_CONTROL) ctrlDown_ = down;
      // Alt's own release clears this flag before the message is chosen, which is why the test
      // below names VK_MENU as well: the release still goes out as WM_SYSKEYUP.
      if (vk == VK_MENU) altDown_ = down;
      if (vk == 0) return;
      // With Alt held, and for F10 and Alt itself, Windows sends the system
      // key messages instead.
      const bool sys = altDown_ || vk == VK_MENU || vk == VK_F1 + 9;
      uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      out->push_back({msg, vk, down ? KeyDownLParam(e.key.repeat != 0) : KeyUpLParam()});
      return;
    }
    case SDL_MOUSEMOTION: {
      int x = 0, y = 0;
      g.ToPicture(e.motion.x, e.motion.y, &x, &y);
      out->push_back({WM_MOUSEMOVE, Held(), MakePointLParam(x, y)});
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t msg = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          leftDown_ = down;
          msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
          break;
        case SDL_BUTTON_RIGHT:
          rightDown_ = down;
          msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
          break;
        case SDL_BUTTON_MIDDLE:
          middleDown_ = down;
          msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
          break;
        default:
          return;
      }
      // The window class asks for no double clicks: a second click is a
      // plain press again.
      int x = 0, y = 0;
      g.ToPicture(e.button.x, e.button.y, &x, &y);
      out->push_back({msg, Held(), MakePointLParam(x, y)});
      return;
    }
    case SDL_MOUSEWHEEL: {
      double notches = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // Smooth-scrolling devices report fractions; they add up to notches,
      // as a wheel's clicks would.
      wheelRemainder_ += notches;
      // The cast drops the fraction toward zero, in either direction. Events of 0.5 and 0.75 add
      // up to 1.25: one notch is sent and 0.25 stays for the next event.
      int whole = static_cast<int>(wheelRemainder_);
      if (whole == 0) return;
      wheelRemainder_ -= whole;
      // Win32 gives the wheel's point in screen coordinates.
      int sx = g.screenX + e.wheel.mouseX, sy = g.screenY + e.wheel.mouseY;
      // One message may carry several notches: a whole of -2 sends -2 * WHEEL_DELTA.
      out->push_back({WM_MOUSEWHEEL, MakeWheelWParam(whole * WHEEL_DELTA, static_cast<uint32_t>(Held())),
                      MakePointLParam(sx, sy)});
      return;
    }
    case SDL_DROPBEGIN:
      inDrop_ = true;
      // Names left from a drop that never completed must not join this one.
      pendingDrop_.clear();
      return;
    case SDL_DROPFILE:
      if (!acceptFiles_ || !e.drop.file) return;
      pendingDrop_.push_back(Utf8ToShiftJis(e.drop.file));
      // A file outside a begin/complete pair is a drop of its own and is sent at once.
      if (!inDrop_) EndDrop(out);
      return;
    case SDL_DROPCOMPLETE:
      // Acceptance may have been switched off since the drop began; what was gathered is then
      // discarded.
      if (acceptFiles_) {
        EndDrop(out);
      } else {
        inDrop_ = false;
        pendingDrop_.clear();
      }
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          // The close box (and Alt+F4): a close request that asks.
          out->push_back({WM_CLOSE, 0, 0});
          return;
        case SDL_WINDOWEVENT_EXPOSED:
          out->push_back({WM_PAINT, 0, 0});
          return;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          out->push_back({WM_DISPLAYCHANGE, 0, 0});
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys released elsewhere never come back as releases.
          shiftDown_ = ctrlDown_ = altDown_ = false;
          return;
        default:
          return;
      }
    default:
      return;
  }
}

}  // namespace platform
