// The display: window or full-screen mode and the main window's shape.
//
// The screen-mode object stands where DirectDraw stood; on today's desktops
// full screen covers the desktop in its own mode and the picture is scaled
// to fit (the platform does that), so the mode calls only check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"

class CDisplay {
 public:
  using DisplayModeFactory = std::function<std::unique_ptr<platform::IDisplayMode>()>;

  explicit CDisplay(DisplayModeFactory createDisplayMode)
      : createDisplayMode_(std::move(createDisplayMode)) {}
  ~CDisplay() = default;
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // Bits per pixel of the desktop.
  static uint32_t ScreenDepth(platform::IPlatform& platform);

  // Once, at start-up. False when the screen-mode object cannot be made or
  // the first cooperation fails; the caller then destroys the window.
  bool Init(platform::IWindow* mainWindow, uint32_t clientWidth, uint32_t clientHeight,
            uint32_t full, uint32_t bitsPerPixel);
  // Window <-> full screen. False, with nothing changed, when the
  // cooperation for the new mode fails.
  bool ToggleFullScreen();
  // After a change of the desktop's display.
  void ReapplyWindowStyle();
  // At shutdown; the object is deleted afterwards.
  void Release();

  std::unique_ptr<platform::IDisplayMode> directDraw;
  platform::IWindow* window = nullptr;
  uint32_t fullScreen = 0;  // 1 full screen, 0 window
  uint32_t depth = 0;       // desktop bits per pixel at start-up
  uint32_t width = 0, height = 0;
  uint32_t spare[2] = {0, 0};
  uint32_t widthCopy = 0, heightCopy = 0;

 private:
  bool SetCooperation(bool windowed);
  bool SetFullScreenMode();
  void ApplyWindowStyle(bool full);
  void ApplyOuterSize();

  DisplayModeFactory createDisplayMode_;
};
