#include "graphics/display.h"

uint32_t CDisplay::ScreenDepth(platform::IPlatform& platform) {
  int bits = platform.ScreenDepth();
  return bits > 0 ? static_cast<uint32_t>(bits) : 32;
}

bool CDisplay::SetCooperation(bool windowed) {
  if (!directDraw) return false;
  return directDraw->SetCooperativeLevel(window, !windowed);
}

bool CDisplay::SetFullScreenMode() {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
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
  SetFullScreenMode();  // a failed mode leaves the desktop's mode; drawing goes on
  return true;
}

bool CDisplay::ToggleFullScreen() {
  if (!directDraw) return false;
  if (fullScreen) {
    if (!SetCooperation(true)) return false;
    ApplyWindowStyle(false);
    fullScreen = 0;
    return true;
  }
  if (!SetCooperation(false)) return false;
  SetFullScreenMode();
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
  if (directDraw && fullScreen) directDraw->RestoreDisplayMode();
  directDraw.reset();
}
