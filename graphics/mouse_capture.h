// CMouseCapture: holds the pointer for the main window while a button is
// down, and while a bar's thumb is dragged keeps it inside the thumb's range.
#pragma once

#include <cstdint>

#include "graphics/surface.h"
#include "platform/platform.h"

class CMouseCapture {
 public:
  // The window may be null (no window yet, tests): then only the state is kept.
  explicit CMouseCapture(platform::IWindow* window = nullptr) : window(window) {}

  platform::IWindow* window;
  CRect confine;
  uint8_t confining = 0;
  uint8_t captured = 0;

  // With a rect the pointer is kept inside it from now on; without, it is
  // free. Captures the pointer if not yet captured.
  void Capture(const CRect* rect);
  void Release();
  void ReleaseIfCaptured();
  // The point, clamped into confine (both edges included) while confining
  // and outside it; a clamped point also moves the cursor there.
  void Constrain(int32_t* x, int32_t* y);
};
