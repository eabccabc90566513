// Game controllers as the window procedure sees them: the d-pad (and the
// left stick, which the platform turns into d-pad presses) moves the
// keyboard focus over the active buttons, and the other buttons stand for
// the keys a player would press: A Return, B Escape, the shoulders Page Up
// and Page Down, a trigger held Ctrl held, Back Backspace (a line back).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/surface.h"
#include "platform/platform.h"

class CGameSystem;

enum class PadDirection { kNone, kUp, kDown, kLeft, kRight };

// The direction a d-pad button moves the focus in; kNone for the others.
PadDirection PadDirectionOf(uint32_t button);
// The virtual key a pad button stands for; 0 for the d-pad and the buttons
// that stand for nothing.
uint32_t PadKeyOf(uint32_t button);

// A button the focus can move to: its object number and where it stands.
struct FocusCandidate {
  int32_t id = 0;
  CRect rect;
};

// Where the focus goes from `current` (an id among the candidates, or -1)
// in direction `d`: the nearest candidate whose centre lies beyond the
// current one's that way, those in the same row (or column) first; with
// no focus yet, the first in reading order (top row first, then from the
// left). `current` itself when nothing lies that way, -1 without
// candidates.
int32_t NextFocus(std::span<const FocusCandidate> candidates, int32_t current, PadDirection d);

// The buttons of the button range that the focus can take (shown and
// active), topmost object first.
std::vector<FocusCandidate> FocusCandidates(const CGameSystem& game);

// What the shell does with one pad message.
struct PadAction {
  // Move the focus this way (kNone: no move).
  PadDirection move = PadDirection::kNone;
  // Send this key message (0: none): WM_KEYDOWN or WM_KEYUP of `key`.
  uint32_t keyMessage = 0;
  uint32_t key = 0;
};

// The state of the buttons that stand for held keys. Both triggers stand
// for the one Ctrl key: it goes down with the first and up with the last.
class CPadInput {
 public:
  // One WM_PADBUTTON: the button and whether it was pressed.
  PadAction OnButton(uint32_t button, bool pressed);
  // Everything held is let go (the controller went away): the key-ups due.
  std::vector<PadAction> ReleaseAll();

 private:
  static constexpr int kButtonCount = platform::kPadButtonCount;
  bool held_[kButtonCount] = {};
};
