#include "app/pad_input.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "engine/game_system.h"
#include "graphics/scene_object.h"

namespace {

// Twice the centre, so that odd sizes stay exact.
int64_t CentreX2(const CRect& r) { return int64_t{r.left} + r.right; }
int64_t CentreY2(const CRect& r) { return int64_t{r.top} + r.bottom; }

bool Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return a0 < b1 && b0 < a1; }

bool IsTrigger(uint32_t button) {
  return button == platform::kPadLeftTrigger || button == platform::kPadRightTrigger;
}

}  // namespace

PadDirection PadDirectionOf(uint32_t button) {
  switch (button) {
    case platform::kPadUp: return PadDirection::kUp;
    case platform::kPadDown: return PadDirection::kDown;
    case platform::kPadLeft: return PadDirection::kLeft;
    case platform::kPadRight: return PadDirection::kRight;
    default: return PadDirection::kNone;
  }
}

uint32_t PadKeyOf(uint32_t button) {
  switch (button) {
    case platform::kPadA: return platform::VK_RETURN;
    case platform::kPadB: return platform::VK_ESCAPE;
    case platform::kPadBack: return platform::VK_BACK;
    case platform::kPadLeftShoulder: return platform::VK_PRIOR;
    case platform::kPadRightShoulder: return platform::VK_NEXT;
    case platform::kPadLeftTrigger:
    case platform::kPadRightTrigger: return platform::VK_CONTROL;
    default: return 0;
  }
}

int32_t NextFocus(std::span<const FocusCandidate> candidates, int32_t current, PadDirection d) {
  if (candidates.empty()) return -1;
  const FocusCandidate* from = nullptr;
  for (const FocusCandidate& c : candidates)
    if (c.id == current) from = &c;
  if (!from) {
    const FocusCandidate* first = &candidates.front();
    for (const FocusCandidate& c : candidates) {
      if (std::make_pair(CentreY2(c.rect), CentreX2(c.rect)) <
          std::make_pair(CentreY2(first->rect), CentreX2(first->rect)))
        first = &c;
    }
    return first->id;
  }
  if (d == PadDirection::kNone) return current;

  const bool horizontal = d == PadDirection::kLeft || d == PadDirection::kRight;
  const int64_t sign = d == PadDirection::kRight || d == PadDirection::kDown ? 1 : -1;
  const CRect& f = from->rect;
  // How far a candidate lies along the way and across it.
  auto along = [&](const CRect& r) {
    return horizontal ? sign * (CentreX2(r) - CentreX2(f)) : sign * (CentreY2(r) - CentreY2(f));
  };
  auto across = [&](const CRect& r) {
    return horizontal ? std::llabs(CentreY2(r) - CentreY2(f)) : std::llabs(CentreX2(r) - CentreX2(f));
  };
  // Those in the same row (or column) first, the nearest along the way, then
  // the nearest across it; off the line the way counts far more than the
  // offset across, so that a button straight ahead beats one beside it.
  auto rank = [&](const FocusCandidate& c) {
    const CRect& r = c.rect;
    const bool inLine = horizontal ? Overlap(r.top, r.bottom, f.top, f.bottom) : Overlap(r.left, r.right, f.left, f.right);
    const double a = static_cast<double>(along(r)), b = static_cast<double>(across(r));
    return std::make_tuple(inLine ? 0 : 1, inLine ? a : 13.0 * a * a + b * b, b);
  };
  const FocusCandidate* best = nullptr;
  for (const FocusCandidate& c : candidates) {
    if (&c == from || along(c.rect) <= 0) continue;
    if (!best || rank(c) < rank(*best)) best = &c;
  }
  return best ? best->id : current;
}

std::vector<FocusCandidate> FocusCandidates(const CGameSystem& game) {
  std::vector<FocusCandidate> out;
  for (int32_t n = game.buttonHigh; n >= game.buttonLow && n >= 1; --n) {
    const CSceneObject* object = game.ObjectAt(n);
    if (!object || !object->IsShown() || !object->IsActiveButton()) continue;
    const CRect r = object->ScreenBounds();
    if (r.IsEmpty()) continue;
    out.push_back({n, r});
  }
  return out;
}

PadAction CPadInput::OnButton(uint32_t button, bool pressed) {
  PadAction action;
  if (button >= static_cast<uint32_t>(kButtonCount)) return action;
  const bool was = held_[button];
  held_[button] = pressed;
  if (pressed) action.move = PadDirectionOf(button);
  const uint32_t key = PadKeyOf(button);
  if (!key) return action;
  if (IsTrigger(button)) {
    // Ctrl stays down while either trigger is held; a repeated press is
    // the key's own auto-repeat and changes nothing.
    const bool other = held_[button == platform::kPadLeftTrigger ? platform::kPadRightTrigger : platform::kPadLeftTrigger];
    if (pressed == was || other) return action;
  } else if (!pressed && !was) {
    return action;  // a release of a button never seen pressed
  }
  action.keyMessage = pressed ? platform::WM_KEYDOWN : platform::WM_KEYUP;
  action.key = key;
  return action;
}

std::vector<PadAction> CPadInput::ReleaseAll() {
  std::vector<PadAction> out;
  for (uint32_t b = 0; b < static_cast<uint32_t>(kButtonCount); ++b) {
    if (!held_[b]) continue;
    PadAction a = OnButton(b, false);
    if (a.keyMessage) out.push_back(a);
  }
  return out;
}
