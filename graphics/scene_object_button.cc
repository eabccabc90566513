// Buttons, slider bars and the system-drawn panels: the pointer side of
// scene objects. Coordinates are screen (back-surface) coordinates; -1
// means the event does not concern the object.
#include <algorithm>
#include <limits>

#include "graphics/mouse_capture.h"
#include "graphics/scene_object.h"

namespace {

constexpr uint32_t kPanelOutline = 0xFFFFFFFFu;
constexpr uint32_t kPanelInnerLine = 0xFF808080u;
constexpr int32_t kPanelCorner = 3;
constexpr int32_t kPanelStyles = 4;  // styles with an inner box
constexpr uint32_t kPanelFill[kPanelStyles] = {0xC0FFFFFFu, 0xC0FF8080u, 0x40800000u, 0x40800000u};

// Clamps at the int32_t limits, so extreme coordinates stick to an end instead of wrapping to the
// opposite sign.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Picks which layers show for the state and calls MarkDirty only if the state or a layer's
// visibility changed, so the mouse handlers can call it on each event without forcing a redraw.
// Kinds other than buttons and bars are left as they are.
void CSceneObject::SetState(int32_t s) {
  bool before[3];
  for (int i = 0; i < 3; ++i) before[i] = layers_[i]->Visible();
  const uint8_t oldState = state;
  const auto newState = static_cast<uint8_t>(s);

  if (kind == kKindButton) {
    int face = -1;
    switch (newState) {
      case kStateDisabled:
      case kStateNormal: face = 0; break;
      case kStateSelected: face = 1; break;
      case kStatePointed:
      // Pointed and pressed share layer 2; a button made without that picture falls back to the
      // selected face in layer 1.
      case kStatePressed: face = layers_[2]->IsCreated() ? 2 : 1; break;
      default: break;
    }
    if (face >= 0)
      for (int i = 0; i < 3; ++i) layers_[i]->SetVisible(i == face);
    state = newState;
  } else if (IsBar()) {
    // Layers 1 and 2 are two looks of one thumb, so one is shown and the other hidden; the track
    // in layer 0 is not touched.
    if (newState == kStateDisabled || newState == kStateNormal) {
      layers_[1]->SetVisible(false);
      layers_[2]->SetVisible(true);
    } else if (newState == kStateSelected || newState == kStatePointed || newState == kStatePressed) {
      layers_[1]->SetVisible(true);
      layers_[2]->SetVisible(false);
    }
    state = newState;
  } else {
    return;
  }

  bool changed = state != oldState;
  for (int i = 0; i < 3; ++i) changed |= layers_[i]->Visible() != before[i];
  if (changed) MarkDirty();
}

// For a button, returns 1 while the pointer is over it. For a bar, returns 1 over the idle thumb,
// but during a drag the new thumb position, so a caller has to know whether a drag is on.
int32_t CSceneObject::OnMouseMove(int32_t px, int32_t py) {
  if (kind == kKindButton) {
    if (state == kStateDisabled || state == kStateSelected) {
      SetState(state);
      return -1;
    }
    const bool on = HitTest(px, py, 0);
    if (pressState != kPressHeld) {
      SetState(on ? kStatePointed : kStateNormal);
    } else {
      SetState(on ? kStatePressed : kStateNormal);
    }
    return on ? 1 : -1;
  }
  if (IsBar()) {
    if (pressState == kPressHeld) {
      const CRect all = ScreenBounds();
      // The thumb's leading edge is set to the pointer: with the object's top at 200 and py at
      // 240, the thumb goes to 40. Nothing is clamped to the track here; OnButtonDown hands
      // ThumbRange to the capture when the drag starts.
      const int64_t position = kind == kKindVerticalBar ? int64_t{py} - all.top : int64_t{px} - all.left;
      SetThumbPosition(Saturate(position));
      MarkDirty();
      return ThumbPosition();
    }
    if (HitTest(px, py, 1)) {
      SetState(kStatePointed);
      pressState = kPressOverThumb;
      return 1;
    }
    SetState(kStateNormal);
    pressState = kPressIdle;
    return -1;
  }
  return -1;
}

// Starts a press. On a bar only the thumb starts a drag; a press on the bare track returns -1 and
// leaves the state alone.
int32_t CSceneObject::OnButtonDown(int32_t px, int32_t py) {
  if (kind == kKindButton) {
    if (state == kStateDisabled || state == kStateSelected) {
      SetState(state);
      return -1;
    }
    if (!HitTest(px, py, 0)) {
      pressState = kPressIdle;
      return -1;
    }
    SetState(kStatePressed);
    pressState = kPressHeld;
    return 1;
  }
  if (IsBar()) {
    if (!HitTest(px, py, 0)) {
      pressState = kPressIdle;
      return -1;
    }
    if (!HitTest(px, py, 1)) return -1;
    const CRect range = ThumbRange();
    if (services_ && services_->capture) services_->capture->Capture(&range);
    SetState(kStatePointed);
    pressState = kPressHeld;
    return 1;
  }
  return -1;
}

// A click counts only if the press began on the button and the pointer is still on it. The look is
// refreshed before pressState is checked, so a release that began elsewhere still updates it.
int32_t CSceneObject::OnButtonUp(int32_t px, int32_t py) {
  if (kind == kKindButton) {
    if (state == kStateDisabled || state == kStateSelected) {
      SetState(state);
      return -1;
    }
    const bool on = HitTest(px, py, 0);
    SetState(on ? kStatePointed : kStateNormal);
    if (pressState != kPressHeld) return -1;
    pressState = kPressIdle;
    return on ? 1 : -1;
  }
  if (IsBar()) {
    SetState(kStateNormal);
    if (pressState != kPressHeld) return -1;
    pressState = kPressIdle;
    if (services_ && services_->capture) services_->capture->Release();
    return ThumbPosition();
  }
  return -1;
}

// The area for the thumb's top left corner: a vertical track from y 100 to 300 with a 20 high
// thumb gives 100 to 280. Across the track, one pixel is taken off each side.
CRect CSceneObject::ThumbRange() const {
  const CRect track = ScreenBounds(0);
  const CRect thumb = LocalBounds(1);
  if (kind == kKindVerticalBar)
    return CRect(Saturate(int64_t{track.left} + 1), track.top, Saturate(int64_t{track.right} - 1),
                 Saturate(int64_t{track.bottom} - thumb.Height()));
  if (kind == kKindHorizontalBar)
    return CRect(track.left, Saturate(int64_t{track.top} + 1), Saturate(int64_t{track.right} - thumb.Width()),
                 Saturate(int64_t{track.bottom} - 1));
  return CRect();
}

// A thumb longer than its track can give a negative length, which becomes 0 so that GetBarValue
// has one case to test before it divides.
int32_t CSceneObject::ThumbTravel() const {
  const CRect range = ThumbRange();
  const int32_t travel = kind == kKindVerticalBar ? range.Height() : range.Width();
  return std::max(travel, 0);
}

int32_t CSceneObject::ThumbPosition() const {
  return kind == kKindVerticalBar ? layers_[1]->y : layers_[1]->x;
}

// Moves both looks of the thumb together, so that SetState can swap them without a jump. The
// position is not clamped.
void CSceneObject::SetThumbPosition(int32_t position) {
  for (int i = 1; i <= 2; ++i) {
    if (kind == kKindVerticalBar)
      layers_[i]->y = position;
    else
      layers_[i]->x = position;
  }
}

int32_t CSceneObject::GetBarValue(int32_t position) const {
  // A track no longer than its thumb has nowhere to go: its value is 0.
  const int32_t travel = IsBar() ? ThumbTravel() : 0;
  if (travel == 0) return 0;
  return Saturate(int64_t{position} * 100 / travel);
}

void CSceneObject::SetBarValue(int32_t percent) {
  if (!IsBar()) return;
  // Rounds towards 0, as GetBarValue does, so a value may not survive the round trip: 33 percent
  // of a travel of 30 is stored as position 9, which reads back as 30.
  SetThumbPosition(Saturate(int64_t{ThumbTravel()} * percent / 100));
  MarkDirty();
}

bool CSceneObject::IsActiveButton() const {
  return kind == kKindButton && IsSeen() && (state == kStateNormal || state == kStatePointed);
}

// Draws a bordered panel into layer n, at rect or, if rect is null, over the layer's present size.
// An existing surface is not resized, so a larger rect is cut off at its edges.
void CSceneObject::CreatePanel(int n, const CRect* rect, int32_t style) {
  CSurface* layer = LayerAt(n);
  if (!layer) return;
  const CRect r = rect ? *rect : layer->FullRect();
  // A size past the budget leaves the layer empty; drawing into it does nothing.
  if (!layer->IsCreated()) static_cast<void>(layer->Create(r.Width(), r.Height()));
  layer->contentKind = static_cast<uint32_t>(style) + CSurface::kContentPanel0;
  layer->x = r.left;
  layer->y = r.top;
  layer->Fill(0);
  // The box is drawn in the layer's own coordinates, where r starts at 0.
  CRect box(0, 0, r.Width(), r.Height());
  layer->DrawChamferedBox(kPanelOutline, &box, kPanelCorner, 0);
  layer->SetVisible(true);
  if (style >= 0 && style < kPanelStyles) {
    // The second outline sits one pixel inside the first, and only it is filled: a 100 by 50 panel
    // gets its inner box from (1, 1) to (99, 49).
    box.Inflate(-1);
    layer->DrawChamferedBox(kPanelInnerLine, &box, kPanelCorner, kPanelFill[style]);
  }
  layer->MarkDirty();
}

void CSceneObject::CreateBar(const CRect& rect, int32_t thumbLength) {
  Reset(kKindPlain);
  // After the reset, so that what the old look covered is redrawn where it was.
  SetPosition(rect.left, rect.top);
  const int32_t w = rect.Width(), h = rect.Height();
  CSurface& track = *layers_[0];
  // A size past the budget leaves the layer empty; drawing into it does nothing.
  static_cast<void>(track.Create(w, h));
  track.x = track.y = 0;
  track.Fill(0);
  track.SetVisible(true);

  int32_t thumbW, thumbH;
  // A square bar counts as vertical. The thumb spans the track crosswise and takes thumbLength
  // along it.
  if (w <= h) {
    kind = kKindVerticalBar;
    thumbW = w;
    thumbH = thumbLength;
  } else {
    kind = kKindHorizontalBar;
    thumbW = thumbLength;
    thumbH = h;
  }
  for (int i = 1; i <= 2; ++i) {
    CSurface& thumb = *layers_[i];
    // A size past the budget leaves the layer empty; drawing into it does nothing.
    static_cast<void>(thumb.Create(thumbW, thumbH));
    thumb.x = thumb.y = 0;
    thumb.Fill(0);
  }
  layers_[1]->SetVisible(false);
  layers_[2]->SetVisible(true);
  layers_[3]->SetVisible(false);
  MarkDirty();
}
