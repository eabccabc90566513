// What a run presented, for tests and headless captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// What a run presented, for tests and headless captures
// ---------------------------------------------------------------------------

struct ShownMessageBox {
  std::string text;     // Shift-JIS
  std::string caption;  // Shift-JIS
  unsigned style = 0;
  int answer = 0;
};

struct OpenRequest {
  std::string target;  // Shift-JIS, as asked
  bool wait = false;
};

class IFrameCapture {
 public:
  virtual ~IFrameCapture() = default;
  // Number of Present calls that changed something.
  virtual uint64_t FramesPresented() const = 0;
  // The picture as it stands on the window: top-down 0xAARRGGBB rows.
  // False before anything was presented.
  virtual bool LastFrame(std::vector<uint32_t>* pixels, int* width, int* height) const = 0;
  // Writes that picture as a PNG (UTF-8 path); false with a reason.
  [[nodiscard]] virtual bool WriteScreenshot(const std::string& path, std::string* error) const = 0;
  virtual std::vector<ShownMessageBox> MessageBoxes() const = 0;
  virtual std::vector<OpenRequest> OpenRequests() const = 0;
  // The first failure while dumping frames; empty when there was none.
  virtual std::string Error() const = 0;
};

}  // namespace platform
