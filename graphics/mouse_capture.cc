#include "graphics/mouse_capture.h"

#include <algorithm>

void CMouseCapture::Capture(const CRect* rect) {
  if (rect) {
    confining = 1;
    confine = *rect;
  } else {
    confining = 0;
  }
  if (!captured) {
    captured = 1;
    if (window) window->SetCapture();
  }
}

void CMouseCapture::Release() {
  captured = 0;
  confining = 0;
  if (window) window->ReleaseCapture();
}

void CMouseCapture::ReleaseIfCaptured() {
  if (captured) Release();
}

void CMouseCapture::Constrain(int32_t* x, int32_t* y) {
  if (!confining || confine.Contains(*x, *y)) return;
  // Written out rather than std::clamp: a range narrower than a pixel
  // (right < left) must not be undefined.
  *x = std::max(confine.left, std::min(*x, confine.right));
  *y = std::max(confine.top, std::min(*y, confine.bottom));
  // Client coordinates are what the window takes for the cursor.
  if (window) window->SetCursorPos(*x, *y);
}
