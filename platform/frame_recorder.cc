/*
 * Keeps a top-down copy of the presented picture and answers questions about what a run showed.
 * Record clips the dirty rectangle, starts a new copy if the picture size changed, then copies the
 * rows in reverse order. CRunRecord reads frames through a recorder pointer that it does not own,
 * so the recorder must outlive the queries. Its mutex guards the box and open lists, not the
 * frames.
 */
#include "platform/frame_recorder.h"

#include <algorithm>
#include <cstring>

#include "platform/png.h"

namespace platform {

// Right and bottom are exclusive. In a 640x480 picture, left -10, top 470, right 20, bottom 500
// becomes 0, 470, 20, 480. When nothing is left, *clipped is not written.
bool ClipPresentRect(const PresentRect& dirty, int width, int height, PresentRect* clipped) {
  PresentRect r;
  r.left = std::max(dirty.left, 0);
  r.top = std::max(dirty.top, 0);
  r.right = std::min(dirty.right, width);
  r.bottom = std::min(dirty.bottom, height);
  if (r.left >= r.right || r.top >= r.bottom) return false;
  *clipped = r;
  return true;
}

bool CFrameRecorder::Record(const uint32_t* pixels, int width, int height, int pitch,
                            const PresentRect& dirty) {
  // pitch counts pixels, not bytes, because it steps a uint32_t pointer below.
  if (!pixels || width <= 0 || height <= 0 || pitch < width) return false;
  PresentRect r;
  if (!ClipPresentRect(dirty, width, height, &r)) return false;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    // Parts of a new picture not yet covered by a dirty rectangle read as 0xFF000000.
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  }
  const size_t count = static_cast<size_t>(r.right - r.left) * sizeof(uint32_t);
  for (int y = r.top; y < r.bottom; ++y) {
    // Row y from the top is row height-1-y of the bottom-up source.
    const uint32_t* src = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(pitch);
    std::memcpy(&pixels_[static_cast<size_t>(y) * static_cast<size_t>(width) + r.left], src + r.left,
                count);
  }
  lastDirty_ = r;
  ++frames_;
  return true;
}

bool CFrameRecorder::WritePng(const std::string& path, std::string* error) const {
  if (!HasFrame()) {
    if (error) *error = "nothing has been presented yet";
    return false;
  }
  return platform::WritePng(path, pixels_.data(), width_, height_, width_, error);
}

void CRunRecord::RecordBox(const char* text, const char* caption, unsigned style, int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back({text ? text : "", caption ? caption : "", style, answer});
}

void CRunRecord::RecordOpen(const char* target, bool wait) {
  std::lock_guard<std::mutex> lock(mutex_);
  opens_.push_back({target ? target : "", wait});
}

uint64_t CRunRecord::FramesPresented() const { return recorder_ ? recorder_->Frames() : 0; }

// The outputs are written only when the result is true.
bool CRunRecord::LastFrame(std::vector<uint32_t>* pixels, int* width, int* height) const {
  if (!recorder_ || !recorder_->HasFrame()) return false;
  *pixels = recorder_->Pixels();
  *width = recorder_->Width();
  *height = recorder_->Height();
  return true;
}

bool CRunRecord::WriteScreenshot(const std::string& path, std::string* error) const {
  if (!recorder_) {
    if (error) *error = "no window was created";
    return false;
  }
  return recorder_->WritePng(path, error);
}

std::vector<ShownMessageBox> CRunRecord::MessageBoxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<OpenRequest> CRunRecord::OpenRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

}  // namespace platform
