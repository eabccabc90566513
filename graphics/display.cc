/*
 * Switches the main window between windowed and full-screen mode, and lays up to three pictures
 * over frames on their way to the window. Init stores the sizes and makes the mode object that
 * later mode calls use; a toggle asks for cooperation first and changes fullScreen last. The
 * overlay output hands frames straight to its target until a created picture is set. From then on
 * it copies a frame's dirty area into its own buffer, blends the pictures in layer order and
 * presents that buffer instead.
 */
#include "graphics/display.h"

#include <algorithm>
#include <cstring>

uint32_t CDisplay::ScreenDepth(platform::IPlatform& platform) {
  int bits = platform.ScreenDepth();
  // A platform that reports a depth of 0 or less counts as 32 bits.
  return bits > 0 ? static_cast<uint32_t>(bits) : 32;
}

bool CDisplay::SetCooperation(bool windowed) {
  if (!directDraw) return false;
  return directDraw->SetCooperativeLevel(window, !windowed);
}

bool CDisplay::SetFullScreenMode() {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // A depth of 24 or more is tried alone. A 16-bit desktop asks for 24 and then 32, so no mode
  // below 24 bits is requested.
  if (depth >= 24) return directDraw->SetDisplayMode(w, h, static_cast<int>(depth));
  if (directDraw->SetDisplayMode(w, h, 24)) return true;
  return directDraw->SetDisplayMode(w, h, 32);
}

// The window's outer size is the one its client area of width x height
// needs; the platform sizes windows by their client area directly.
void CDisplay::ApplyOuterSize() {
  window->SetClientSize(static_cast<int>(width), static_cast<int>(height));
}

void CDisplay::ApplyWindowStyle(bool full) {
  if (!window) return;
  if (full) {
    window->SetStyle(platform::kFullScreenStyle);
    window->SetTopmost(true);
  } else {
    window->SetStyle(platform::kWindowModeStyle);
    ApplyOuterSize();
    window->SetTopmost(false);
  }
}

bool CDisplay::Init(platform::IWindow* mainWindow, uint32_t clientWidth, uint32_t clientHeight,
                    uint32_t full, uint32_t bitsPerPixel) {
  window = mainWindow;
  width = clientWidth;
  height = clientHeight;
  fullScreen = full;
  depth = bitsPerPixel;
  spare[0] = spare[1] = 0;
  widthCopy = clientWidth;
  heightCopy = clientHeight;
  directDraw = createDisplayMode_ ? createDisplayMode_() : nullptr;
  if (!directDraw) return false;
  if (!fullScreen) {
    ApplyWindowStyle(false);
    return SetCooperation(true);
  }
  ApplyWindowStyle(true);
  if (!SetCooperation(false)) return false;
  static_cast<void>(SetFullScreenMode());  // a failed mode leaves the desktop's mode; drawing goes on
  return true;
}

bool CDisplay::ToggleFullScreen() {
  if (!directDraw) return false;
  if (fullScreen) {
    // Cooperation comes before any change to the window or to fullScreen, so a refusal returns
    // with both as they were.
    if (!SetCooperation(true)) return false;
    ApplyWindowStyle(false);
    fullScreen = 0;
    return true;
  }
  if (!SetCooperation(false)) return false;
  // A failed mode leaves the desktop's mode; drawing goes on.
  static_cast<void>(SetFullScreenMode());
  ApplyWindowStyle(true);
  fullScreen = 1;
  return true;
}

void CDisplay::ReapplyWindowStyle() {
  if (!window) return;
  if (fullScreen) {
    ApplyWindowStyle(true);
  } else {
    ApplyOuterSize();
  }
}

void CDisplay::Release() {
  // The mode is restored only from full screen, and before reset destroys the object that restores
  // it.
  if (directDraw && fullScreen) directDraw->RestoreDisplayMode();
  directDraw.reset();
}

// ---------------------------------------------------------------------------
// COverlayOutput
// ---------------------------------------------------------------------------

CRect COverlayOutput::LayerRect(const CSurface* picture) {
  if (!picture || !picture->IsCreated()) return CRect();
  return CRect::FromSize(picture->x, picture->y, picture->Width(), picture->Height());
}

CRect COverlayOutput::SetLayer(int n, const CSurface* picture) {
  if (n < 0 || n >= kLayerCount) return CRect();
  // The old area is read from the old picture itself, so that picture must still exist, at the
  // place where it was last shown, when it is replaced.
  CRect area = LayerRect(layers_[n]);
  area.Union(LayerRect(picture));
  layers_[n] = picture;
  if (!Shown()) frame_.Reset();
  return area;
}

bool COverlayOutput::Shown() const {
  return std::any_of(std::begin(layers_), std::end(layers_),
                     [](const CSurface* layer) { return layer && layer->IsCreated(); });
}

void COverlayOutput::Present(const uint32_t* pixels, int width, int height, int pitch,
                             const platform::PresentRect& dirty) {
  if (!target_) return;
  if (!Shown() || !pixels || width <= 0 || height <= 0 || pitch < width) {
    target_->Present(pixels, width, height, pitch, dirty);
    return;
  }
  CRect r(dirty.left, dirty.top, dirty.right, dirty.bottom);
  r.Intersect(CRect(0, 0, width, height));
  if (r.IsEmpty()) return;
  if (frame_.Width() != width || frame_.Height() != height) {
    if (!frame_.Create(width, height)) {
      target_->Present(pixels, width, height, pitch, dirty);
      return;
    }
  }
  // Both buffers are bottom-up: picture row y is buffer row height - 1 - y.
  const size_t bytes = static_cast<size_t>(r.Width()) * sizeof(uint32_t);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // pitch counts pixels, not bytes. With height 480, picture row 0 is read from buffer row 479.
    const uint32_t* src = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(pitch) + r.left;
    std::memcpy(frame_.PixelAddress(r.left, y, r.Width()), src, bytes);
  }
  for (const CSurface* layer : layers_) {
    CRect covered = LayerRect(layer);
    covered.Intersect(r);
    if (covered.IsEmpty()) continue;
    CRect source = covered;
    // From window to picture coordinates: a picture at x 100, covered from 120 on, is read from
    // its column 20.
    source.Offset(-layer->x, -layer->y);
    frame_.BlendAlpha(*layer, source, covered.left, covered.top);
  }
  // Rows of the composed buffer have no padding, so its pitch is its width. Outside r it may hold
  // older pixels, so only r is presented.
  target_->Present(frame_.Pixels(), width, height, width, platform::PresentRect{r.left, r.top, r.right, r.bottom});
}
