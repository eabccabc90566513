// The display: window or full-screen mode and the main window's shape.
//
// The screen-mode object stands where DirectDraw stood; on today's desktops
// full screen covers the desktop in its own mode and the picture is scaled
// to fit (the platform does that), so the mode calls only check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/surface.h"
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
  [[nodiscard]] bool Init(platform::IWindow* mainWindow, uint32_t clientWidth, uint32_t clientHeight,
                          uint32_t full, uint32_t bitsPerPixel);
  // Window <-> full screen. False, with nothing changed, when the
  // cooperation for the new mode fails.
  [[nodiscard]] bool ToggleFullScreen();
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
  [[nodiscard]] bool SetCooperation(bool windowed);
  [[nodiscard]] bool SetFullScreenMode();
  void ApplyWindowStyle(bool full);
  void ApplyOuterSize();

  DisplayModeFactory createDisplayMode_;
};

// What the window is given: the engine's frames, with pictures of the
// program's own (a list of keys, a short note) laid over them while any is
// shown. The back surface the game reads (save thumbnails, screen captures)
// never holds them: they exist only in what is presented. While nothing is
// laid over, frames pass straight through; while something is, only the
// area each frame changes is copied and composed.
class COverlayOutput : public platform::IDisplayOutput {
 public:
  static constexpr int kLayerCount = 3;

  explicit COverlayOutput(platform::IDisplayOutput* target = nullptr) : target_(target) {}
  COverlayOutput(const COverlayOutput&) = delete;
  COverlayOutput& operator=(const COverlayOutput&) = delete;

  void SetTarget(platform::IDisplayOutput* target) { target_ = target; }
  platform::IDisplayOutput* Target() const { return target_; }

  // Layer n (0 .. kLayerCount - 1, drawn in that order) becomes `picture`,
  // blended by its own alpha at the picture's (x, y); null takes it away.
  // The picture is kept by pointer and must outlive its use here. Returns
  // the area the window must be given again (what the old and the new
  // picture cover), so that a change shows and nothing stays behind.
  CRect SetLayer(int n, const CSurface* picture);
  bool Shown() const;

  void Present(const uint32_t* pixels, int width, int height, int pitch,
               const platform::PresentRect& dirty) override;

 private:
  static CRect LayerRect(const CSurface* picture);

  platform::IDisplayOutput* target_;
  const CSurface* layers_[kLayerCount] = {};
  // The composed picture, only while something is laid over.
  CSurface frame_;
};
