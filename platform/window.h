// The main window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_output.h"

namespace platform {

// ---------------------------------------------------------------------------
// The main window
// ---------------------------------------------------------------------------

// Style words of the main window as the original sets them; the backends
// look at WS_POPUP only (present: full screen over the desktop).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000
constexpr uint32_t kWindowModeStyle = WS_VISIBLE | kMainWindowStyle;              // 0x10CA0000
constexpr uint32_t kFullScreenStyle = WS_POPUP | WS_VISIBLE;                      // 0x90000000

// The one main window. Coordinates are client coordinates of the picture:
// in full screen, where the picture is scaled to fit, the backend maps them
// to and from the screen, so the engine always sees the window-mode client
// area. Created hidden; main thread only.
class IWindow : public IDisplayOutput {
 public:
  // Shows the window, gives it the keyboard focus and brings it forward.
  virtual void Show() = 0;
  // Restores a minimised window and brings it forward.
  virtual void Raise() = 0;
  // DestroyWindow: the native window goes, Present does nothing any more and
  // WM_DESTROY is queued for the window procedure.
  virtual void Destroy() = 0;
  virtual bool IsDestroyed() const = 0;

  virtual uint32_t GetStyle() const = 0;
  // WS_POPUP switches to full screen, its absence back to the window.
  virtual void SetStyle(uint32_t style) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual void GetClientSize(int* width, int* height) const = 0;
  virtual void SetTopmost(bool topmost) = 0;
  // Asks for a WM_PAINT of the whole client area.
  virtual void Invalidate() = 0;

  // The pointer, in client coordinates (may lie outside the client area).
  [[nodiscard]] virtual bool GetCursorPos(int* x, int* y) const = 0;
  virtual void SetCursorPos(int x, int y) = 0;
  // SetCapture / ReleaseCapture: pointer messages keep coming to this window
  // while a button is held outside it.
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;

  // DragAcceptFiles. Each drop arrives as one WM_DROPFILES whose wParam
  // names the drop; TakeDroppedFiles gives its paths (Shift-JIS, at most
  // 259 bytes each) and forgets it, as DragQueryFile and DragFinish do.
  virtual void AcceptFiles(bool accept) = 0;
  [[nodiscard]] virtual bool TakeDroppedFiles(uintptr_t drop, std::vector<std::string>* sjisPaths) = 0;
};

// The stand-in for DirectDraw, which the display uses for the screen mode
// only. Modern desktops keep their mode: full screen covers the desktop and
// the picture is scaled to fit, so these calls only check what is asked.
class IDisplayMode {
 public:
  virtual ~IDisplayMode() = default;
  // Exclusive (full screen) or normal cooperation with the window.
  [[nodiscard]] virtual bool SetCooperativeLevel(IWindow* window, bool exclusive) = 0;
  [[nodiscard]] virtual bool SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
  virtual void RestoreDisplayMode() = 0;
};

}  // namespace platform
