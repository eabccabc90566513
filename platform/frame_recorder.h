// Keeps the picture a window shows, updated from each presented rectangle,
// so that frames can be compared, dumped and screenshotted.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class CFrameRecorder {
 public:
  // Copies the dirty rectangle (clipped to the picture) of a bottom-up
  // picture into the top-down copy. False when it is empty, so the caller
  // can leave the window alone. A change of picture size starts afresh.
  bool Record(const uint32_t* pixels, int width, int height, int pitch, const PresentRect& dirty);

  bool HasFrame() const { return width_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  uint64_t Frames() const { return frames_; }
  // The rectangle of the latest recorded frame, after clipping.
  const PresentRect& LastDirty() const { return lastDirty_; }

  bool WritePng(const std::string& path, std::string* error) const;

 private:
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  uint64_t frames_ = 0;
  PresentRect lastDirty_;
};

// The dirty rectangle clipped to a width x height picture; false if empty.
bool ClipPresentRect(const PresentRect& dirty, int width, int height, PresentRect* clipped);

// What a run presented, for both backends: the main window's frames (once
// the window exists), the message boxes shown and the open requests made.
// Boxes and requests may be recorded from any thread.
class CRunRecord : public IFrameCapture {
 public:
  void SetRecorder(const CFrameRecorder* recorder) { recorder_ = recorder; }
  void RecordBox(const char* text, const char* caption, unsigned style, int answer);
  void RecordOpen(const char* target, bool wait);

  uint64_t FramesPresented() const override;
  bool LastFrame(std::vector<uint32_t>* pixels, int* width, int* height) const override;
  [[nodiscard]] bool WriteScreenshot(const std::string& path, std::string* error) const override;
  std::vector<ShownMessageBox> MessageBoxes() const override;
  std::vector<OpenRequest> OpenRequests() const override;
  std::string Error() const override { return {}; }

 private:
  const CFrameRecorder* recorder_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<ShownMessageBox> boxes_;
  std::vector<OpenRequest> opens_;
};

}  // namespace platform
