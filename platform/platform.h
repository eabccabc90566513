// Every service Velmora takes from the operating system, and nothing else.
//
// The engine, graphics, media and app folders reach the machine only through
// the platform headers. Window messages keep their Win32 numbers and keys
// keep Windows virtual-key codes, because scripts bind keys by those numbers.
// Text crossing this boundary is Shift-JIS; it is converted to UTF-8 or
// Unicode only inside the platform layer.
//
// Each service has a header of its own (platform/files.h, platform/clock.h,
// platform/audio.h ...); this one includes them all and declares the
// bundle a backend hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/capture.h"
#include "platform/clock.h"
#include "platform/display_output.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/movies.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sjis.h"
#include "platform/speech.h"
#include "platform/text_entry.h"
#include "platform/window.h"

namespace platform {

// ---------------------------------------------------------------------------
// The platform: one object bundling the services of a backend
// ---------------------------------------------------------------------------
//

class IPlatform {
 public:
  virtual ~IPlatform() = default;
  virtual const char* Name() const = 0;  // "sdl", "headless"

  virtual IMessageQueue& Queue() = 0;
  virtual IClock& Clock() = 0;
  virtual ITimerService& Timers() = 0;
  virtual IMessageBox& MessageBox() = 0;
  virtual IShellOpener& Opener() = 0;

  // The single-instance lock named `name`, held until the platform goes.
  // While it is held, a later copy's RaiseOtherInstance brings the main
  // window forward.
  virtual InstanceLock LockSingleInstance(const char* name) = 0;
  // From a copy that found the lock held: asks the holder to bring its
  // window forward. True when the holder took the request.
  [[nodiscard]] virtual bool RaiseOtherInstance(const char* name) = 0;

  // The main window with a client area of width x height and a Shift-JIS
  // title, hidden. Null on failure, or when a window already exists.
  [[nodiscard]] virtual IWindow* CreateMainWindow(const char* sjisTitle, int clientWidth, int clientHeight,
                                    uint32_t style) = 0;
  virtual IWindow* MainWindow() = 0;  // null before creation
  // The screen-mode object (DirectDrawCreateEx); null on failure.
  [[nodiscard]] virtual std::unique_ptr<IDisplayMode> CreateDisplayMode() = 0;
  // Bits per pixel of the desktop.
  virtual int ScreenDepth() = 0;
  // The part of the desktop a window may take (without panels and docks),
  // in window points; false where there is no screen (headless).
  virtual bool UsableArea(int* width, int* height) {
    (void)width;
    (void)height;
    return false;
  }

  // What was presented; null when the backend keeps nothing.
  virtual IFrameCapture* Capture() = 0;
  // The text entry box and the name dialog; null for a backend that has
  // no typing.
  virtual ITextInputServices* TextInput() { return nullptr; }
};

// How the 800 x 600 picture is put on a window or screen larger (or
// smaller) than itself. The aspect ratio is always kept; what is left over
// is black.
enum class ScaleFilter {
  kNearest,  // integer steps (2x, 3x ...), each picture pixel a sharp square
  kLinear,   // any size that fits, smoothly filtered
};

struct ScaleOptions {
  // The window's starting size as a multiple of the picture, in the
  // desktop's logical units (a high-DPI display gets as many more device
  // pixels as it has). Ignored when `fit` is set.
  int factor = 1;
  // Start with the largest window that fits the desktop's usable area.
  bool fit = false;
  ScaleFilter filter = ScaleFilter::kNearest;
};

struct SdlOptions {
  ScaleOptions scale;
  // Extra controller mappings in SDL's gamecontrollerdb.txt format (UTF-8
  // path; empty: SDL's own list only).
  std::string controllerMappingFile;
  // Whether game controllers are opened at all.
  bool controllers = true;
};

struct HeadlessOptions {
  // Input script (see docs/input-script.md): text, or a file to read it from.
  std::string inputScript;
  std::string inputScriptPath;
  // Every `frameEvery`-th presented frame is written to `dumpFramesDir` as
  // frame_NNNNNN.png (empty: none).
  std::string dumpFramesDir;
  int frameEvery = 1;
  // The scaling a resize (the input script's `resize W H`) places the
  // picture with; the window starts at the picture's own size.
  ScaleOptions scale;
};

// Null with a reason when the backend cannot start (no display, a bad
// input script, ...).
[[nodiscard]] std::unique_ptr<IPlatform> CreateSdlPlatform(const SdlOptions& options, std::string* error);
[[nodiscard]] std::unique_ptr<IPlatform> CreateHeadlessPlatform(const HeadlessOptions& options,
                                                  std::string* error);

}  // namespace platform
