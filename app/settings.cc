#include "app/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/save_dir.h"
#include "engine/command.h"
#include "engine/script_args.h"
#include "engine/system_store.h"
#include "engine/work_memory.h"
#include "graphics/display.h"
#include "platform/platform.h"

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// The most a system data file may hold beyond the store's image and still
// be written back whole.
constexpr int64_t kMaxKeptTail = 1 << 20;

// The bytes of an open file from `from` to its end (at most `limit` of
// them); false when they cannot be read or are more than the limit.
bool ReadRest(platform::FileHandle file, int64_t from, int64_t limit, std::vector<uint8_t>* rest) {
  const int64_t size = platform::GetFileSize(file);
  if (size < 0) return false;
  rest->clear();
  if (size <= from) return true;
  if (size - from > limit) return false;
  rest->resize(static_cast<size_t>(size - from));
  return platform::SeekFile(file, from, platform::SeekOrigin::Begin) == from &&
         platform::ReadFile(file, rest->data(), rest->size()) == static_cast<int64_t>(rest->size());
}

}  // namespace

bool CSettings::LoadSystemData(const char* path) {
  const char* name = path ? path : "";
  const size_t length = strnlen(name, kPathSize);
  if (length >= kPathSize) {
    // Cutting the name would make it another file's; none is used instead.
    ForgetPath();
    if (store_) store_->ClearFlags();
    return false;
  }
  std::memcpy(path_, name, length + 1);
  if (!store_) return false;

  const std::string readName = saveDir_ ? saveDir_->ReadPath(path_) : std::string(path_);
  const platform::FileHandle file = platform::OpenFile(readName.c_str(), platform::FileAccess::Read);
  if (file == platform::kInvalidFile) {
    store_->ClearFlags();
    return false;
  }
  // The file's first bytes are the store's, as far as it goes: a shorter
  // file (an older or cut-off one) fills only the beginning and leaves the
  // rest of the store as it is; what a longer one holds past the image is
  // not read here (SaveSystemData writes it back).
  uint8_t image[CSystemStore::kImageSize];
  store_->SaveImage(image);
  const int64_t size = platform::GetFileSize(file);
  const size_t head = size < 0 ? 0 : static_cast<size_t>(std::min<int64_t>(size, sizeof image));
  const bool read = size >= 0 && (head == 0 || platform::ReadFile(file, image, head) == static_cast<int64_t>(head));
  platform::CloseFile(file);
  return read && store_->LoadImage(image, sizeof image);
}

bool CSettings::SaveSystemData() {
  if (!store_ || path_[0] == '\0') return false;
  std::vector<uint8_t> bytes;
  // Whatever a longer file holds past the image is not this program's to
  // drop: it goes back after the new image. When it cannot be kept, the
  // file is left as it is rather than cut.
  const std::string readName = saveDir_ ? saveDir_->ReadPath(path_) : std::string(path_);
  const platform::FileHandle old = platform::OpenFile(readName.c_str(), platform::FileAccess::Read);
  if (old != platform::kInvalidFile) {
    const bool kept = ReadRest(old, CSystemStore::kImageSize, kMaxKeptTail, &bytes);
    platform::CloseFile(old);
    if (!kept) {
      std::fprintf(stderr, "velmora: %s holds more than the system data and cannot be kept whole; it is not written\n",
                   platform::ShiftJisToUtf8(path_).c_str());
      return false;
    }
  }
  bytes.insert(bytes.begin(), CSystemStore::kImageSize, 0);
  store_->SaveImage(bytes.data());
  const std::string writeName = saveDir_ ? saveDir_->WritePath(path_) : std::string(path_);
  return platform::ReplaceFileAtomically(writeName.c_str(), bytes.data(), bytes.size());
}

void ScreenClientSize(platform::IPlatform& platform, const CSystemStore* store, int* width, int* height) {
  int usableWidth = 0, usableHeight = 0;
  if (!platform.UsableArea(&usableWidth, &usableHeight)) usableWidth = usableHeight = 0;
  ClientSize(store, width, height, usableWidth, usableHeight);
}

void ClientSize(const CSystemStore* store, int* width, int* height, int maxWidth, int maxHeight) {
  int w = store ? store->Get("winx") : 0;
  int h = store ? store->Get("winy") : 0;
  w = w > 0 ? w : kDefaultWidth;
  h = h > 0 ? h : kDefaultHeight;
  // Cutting one side alone would change the picture's shape; the size every
  // game is made for is shown instead, so a bad file cannot stop each start.
  // A bound of 0 or below is an unknown screen.
  const int boundW = maxWidth > 0 ? std::min(maxWidth, kMaxClientWidth) : kMaxClientWidth;
  const int boundH = maxHeight > 0 ? std::min(maxHeight, kMaxClientHeight) : kMaxClientHeight;
  if (w > boundW || h > boundH) {
    w = kDefaultWidth;
    h = kDefaultHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
}

bool DisplayOn(platform::IPlatform& platform, const CSystemStore* store, std::unique_ptr<CDisplay>* display) {
  if (!display) return false;
  *display = std::make_unique<CDisplay>([&platform] { return platform.CreateDisplayMode(); });
  const uint32_t fullScreen = store && store->Get("full") > 0 ? 1 : 0;
  int width = 0, height = 0;
  ScreenClientSize(platform, store, &width, &height);
  const uint32_t depth = CDisplay::ScreenDepth(platform);
  platform::IWindow* window = platform.MainWindow();
  if ((*display)->Init(window, static_cast<uint32_t>(width), static_cast<uint32_t>(height), fullScreen, depth))
    return true;
  if (window) window->Destroy();
  return false;
}

void DisplayOff(std::unique_ptr<CDisplay>* display) {
  if (!display || !*display) return;
  (*display)->Release();
  display->reset();
}
